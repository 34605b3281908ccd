beLevelInfo = makeStep("SoR", "SegmentList", { CX00 = "loc/cx00.lua", C1 = "loc/c1.lua", K1 = "loc/k1.lua" })
