[13;1H[0;1;36m   ÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷
[0;1;37m   The drowned warden sinks to its knees in the flood.
[0;37m   "Keep it well," it says, and the loch runs out of it and down
[0;37m   the stair, and it is gone. Where it stood lies its glaive's
[0;37m   broken blade, and the stair above is dry.
[0;1;36m   ÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷÷
[0m