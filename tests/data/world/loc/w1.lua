counted("W1")
beWorldInfo = makeStep("W1", "LevelList", { L1 = "loc/l1.lua" })
