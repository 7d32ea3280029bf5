At the top of the stair Maudrin hangs in the dark, vast and silent, far
above your reach. Her rope rotted away long ago; without a bell-rope nobody
can ring her.
