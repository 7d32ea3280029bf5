The Ember Tongue
In the snow of Caldhollow, beside a cairn of black stones, sits a warden's
lamp that still burns. In its light lies a clapper of red bronze that glows
like a coal without burning your fingers. Carved on the cairn are the words:
"Ring them together, or do not ring at all."
You take up the Ember Tongue. The lamp gutters out behind you.
