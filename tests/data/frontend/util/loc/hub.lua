beLevelInfo = makeStep("Hub", "SegmentList", { E01 = "loc/e01.lua", CHAL2 = "loc/chal2.lua", CHAL3 = "loc/chal3.lua" })
