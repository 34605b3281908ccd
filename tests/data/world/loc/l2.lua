counted("L2")
beLevelInfo = makeStep("L2", "SegmentList", { T1 = "loc/t1.lua" })
