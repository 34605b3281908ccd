counted("W2")
beWorldInfo = makeStep("W2", "LevelList", { L2 = "loc/l2.lua" })
