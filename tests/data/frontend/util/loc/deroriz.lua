beWorldInfo = makeStep("Deroriz", "LevelList", { Hub = "loc/hub.lua" })
