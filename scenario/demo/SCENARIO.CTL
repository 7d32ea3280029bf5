; The Silent Bells of Eskarth, a world for the Wayfarer engine
GNAME The Silent Bells of Eskarth
GCREATOR Oriel Vantasse
GHEAL Mossbalm Draught
GINN The Lamplit Rest
GTEMPLE Chapel of the Quiet Bell
GMED Herbwife's Stall
GARMORY The Ironmonger
GWEAPONS The Bladewright
GTRANSPORT Wayfinders' Yard
GWHORE The Velvet Lantern
STARTX 30
STARTY 13
GCOLOR GREEN
GSHADE WHITE
