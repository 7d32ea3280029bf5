The Ember Tongue
In the snow of Caldhollow, beside a cairn of black stones, sits a warden's
lamp that still burns. In its light lies a clapper of red bronze that glows
like a coal without burning your fingers, and across the cairn lies Warden
Orrow's glaive, its edge as bright as the day it was forged. Carved on the
cairn: "Ring them together, or do not ring at all."
You take up the Ember Tongue and the glaive. The lamp gutters out behind you.
