Drowned Warden
5
14
4
4
1
2
180
60
DROWNED.ANS
The rusted glaive bites into your side.
Loch water runs from the wound.
The warden seizes you with cold wet hands
and forces your head under the flood.
It swings its glaive in a wide arc.
Weed and bronze rake across your chest.
