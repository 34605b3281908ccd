counted("L1")
beLevelInfo = makeStep("L1", "SegmentList", { S1 = "loc/s1.lua", S2 = "loc/s2.lua", S3 = "loc/s3.lua" })
