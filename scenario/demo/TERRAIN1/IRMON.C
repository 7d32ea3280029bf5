Lampless Warden
7
18
7
5
2
1
320
80

Its dead lamp strikes you like a mace.
Cold ash fills your mouth.
The cold fire licks along your arm.
Your fingers go white and numb.
It whispers your name, and you forget it
for a moment, long enough to be struck.
