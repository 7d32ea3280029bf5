You climb the old beams and make the Wardens' Bell-Rope fast to Maudrin's
yoke. One by one you hang the three tongues inside the great bell. The rope
hangs within reach now.
