beWorldInfo = makeStep("Rome", "LevelList", { SoR = "loc/sor.lua" })
