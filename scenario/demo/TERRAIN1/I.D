The Wardens' Bell-Rope
On the last warden's bier, coiled like a sleeping snake, lies a rope of grey
hemp twisted with strands of bronze wire. It is the rope that rang Maudrin
for five hundred years, and it is as supple as the day it was made.
You sling the Wardens' Bell-Rope over your shoulder.
