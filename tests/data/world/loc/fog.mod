-- A modifier's data.
beGameInfo.modifiers.fog = { density = 3 }
