-- The segment EN00 of the level SoR: the enemy hall, a walled corridor
-- running ahead (+y) from the start at the origin, with a bay every 12
-- units. Its scene, collision mesh and waypoint network are the files EN00.*
-- of this folder (the map "$(HERE)/EN00"). The activate makes the player at
-- the start and the bays' enemies as objects of the segment; each enemy is
-- active but sees and hears only its own bay, so a bay engages when the
-- player walks into it.

beEN00SegmentInfo = {
  type = "Normal",
  frameSyncMsg = "EN00_FRAMESYNC",
  map = "$(HERE)/EN00",
  objects = {},
  initialised = 0,
}

-- The bays in the hall's order: the centre's y, then each enemy's class,
-- place across the bay (x), the editable switches it is made with (a
-- champion, a shade) and its level when not the first: the Swordman with a
-- shade Swordman beside it, the Axeman, TwoSwords, the Gimp, a champion
-- Cyclops of the second level, the four skeletons, four TheLost and a
-- Fetter with two Gimps.
EN00Bays = {
  { y = 8, enemies = { { class = "SwordmanClass", x = -2 },
                      { class = "SwordmanClass", x = 2, switches = { "Shade" } } } },
  { y = 20, enemies = { { class = "AxemanClass", x = -2 } } },
  { y = 32, enemies = { { class = "TwoSwordsClass", x = -2 } } },
  { y = 44, enemies = { { class = "GimpClass", x = -2 } } },
  { y = 56, enemies = { { class = "CyclopsClass", x = -2, switches = { "Champion" }, level = 2 } } },
  { y = 68, enemies = { { class = "SpartoiSwordClass", x = -2 } } },
  { y = 80, enemies = { { class = "SpartoiTwoSwordsClass", x = -2 } } },
  { y = 92, enemies = { { class = "SpartoiCyclopsClass", x = -2 } } },
  { y = 104, enemies = { { class = "SpartoiAxemanClass", x = -2 } } },
  { y = 116, enemies = { { class = "TheLostClass", x = -3 }, { class = "TheLostClass", x = -1 },
                         { class = "TheLostClass", x = 1 }, { class = "TheLostClass", x = 3 } } },
  { y = 128, enemies = { { class = "FetterClass", x = -2 }, { class = "GimpClass", x = 1 },
                         { class = "GimpClass", x = 3 } } },
}

-- How far a bay's enemies see and hear the player.
EN00Sense = 6

function beEN00SegmentInfo.setLocationEnv()
  Environment.SEGMENT = "$(ROOT)/data/Rome/SoR/EN00"
  Environment.LOCAL = "$(ROOT)/data/Rome/SoR/EN00"
  Environment.HERE = "$(ROOT)/data/Rome/SoR/EN00"
end

-- Makes the enemies of every bay.
function EN00MakeBays()
  local b = 1
  while b <= getn(EN00Bays) do
    local bay = EN00Bays[b]
    local k = 1
    while k <= getn(bay.enemies) do
      local entry = bay.enemies[k]
      local name = "EN00_bay" .. b .. "_" .. k
      Msg.send("ET_NEW", name, entry.class, "beEN00SegmentInfo.objects")
      local enemy = beEN00SegmentInfo.objects[name]
      if enemy then
        -- A champion or shade takes its own model: before the placing.
        if entry.switches then
          local w = 1
          while w <= getn(entry.switches) do
            enemy:setEditableVar(entry.switches[w], 1)
            w = w + 1
          end
        end
        -- From its second level a Cyclops forces its attacks when held
        -- back, and so charges and blasts.
        if entry.level then
          enemy:setEditableVar("Level", entry.level)
        end
        enemy:setPos(vector(entry.x, bay.y, 0))
        enemy:setEditableVar("Visual Range", EN00Sense)
        enemy:setEditableVar("Audio Range", EN00Sense)
        enemy:setActive(1)
      end
      k = k + 1
    end
    b = b + 1
  end
end

-- The end wall's doorway (x from 0 to 4) leads into the Phobos arena: once
-- the player is in the passage behind it, the segment's frame sync
-- activates BS00, once per activation.
EN00Doorway = { y = 137.5, x0 = 0, x1 = 4, sent = 0, watching = 0 }

function beEN00SegmentInfo.doorway()
  if EN00Doorway.sent == 0 and player1 then
    local at = player1:getPos()
    if at.y > EN00Doorway.y and at.x > EN00Doorway.x0 and at.x < EN00Doorway.x1 then
      EN00Doorway.sent = 1
      Msg.send("BE_locActivate", "Rome", "SoR", "BS00", "")
    end
  end
end

-- Arriving through a doorway the player starts at the hall's start.
function EN00Arrive()
  beSetPlayerStart()
  EN00Doorway.sent = 0
  if EN00Doorway.watching == 0 then
    Msg.addHandler(beEN00SegmentInfo.doorway, "EN00_FRAMESYNC")
    EN00Doorway.watching = 1
  end
end

function beEN00SegmentInfo.activate()
  Player.ensureCreated()
  -- The game camera follows the player.
  Msg.send("camera", "target", player1)
  if beEN00SegmentInfo.initialised == 0 then
    EN00MakeBays()
  end
  beEN00SegmentInfo.initialised = 1
  EN00Arrive()
end

function beEN00SegmentInfo.dormant()
end

function beEN00SegmentInfo.free()
  beEN00SegmentInfo.initialised = 0
  if EN00Doorway.watching == 1 then
    Msg.removeHandler(beEN00SegmentInfo.doorway, "EN00_FRAMESYNC")
    EN00Doorway.watching = 0
  end
end
