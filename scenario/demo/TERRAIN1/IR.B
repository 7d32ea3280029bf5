Water pours down the stair as if the loch were climbing it. In the flood
stands a warden of weed and bone, a rusted glaive in its hands. "The tide's
tongue," it gurgles, "or the tide takes you." It does not let you pass.
