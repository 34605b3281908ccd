-- The segment CX00 of the level SoR: a walled floor with a ramp and a
-- doorway in the east wall, where the segment switch "TP1" leads into CX01.
-- Its scene, collision mesh and waypoint network are the files CX00.* of
-- this folder (the map "$(HERE)/CX00"). The player is made when the segment
-- is activated and starts at the scene's origin, or beside the switch it
-- came back through; the game camera follows it.

beCX00SegmentInfo = {
  type = "Normal",
  frameSyncMsg = "CX00_FRAMESYNC",
  map = "$(HERE)/CX00",
  objects = {},
  initialised = 0,
}

-- The resources of each activation, whatever the entry point: the door's
-- model preloaded, and while the switch is not thrown its breakable type.
beCX00SegmentInfo.resources = {
  { Res.type.gate, "all", Res.sku.all, "$(HERE)/door", Res.action.load },
  { Res.type.flag, "switchThrown", 0 },
  { Res.type.breakable, "all", Res.sku.pc, Res.breakable.PlutonianSwitch, Res.action.load },
  { Res.type.flagEnd, "switchThrown" },
}

-- The segment's sky and clouds and a warmer fog than the level's
-- (beCX00SegmentInfo.HXEnvSettings) are written after this text by the
-- demo-data builder.

function beCX00SegmentInfo.setLocationEnv()
  Environment.SEGMENT = "$(ROOT)/data/Rome/SoR/CX00"
  Environment.LOCAL = "$(ROOT)/data/Rome/SoR/CX00"
  Environment.HERE = "$(ROOT)/data/Rome/SoR/CX00"
end

-- The level objects of CX00's middle and east side, made on the first
-- activation (and again after the segment was freed, as a restart does).
-- They keep off the main road south of the start point and clear of the
-- west wall's doorway. Each object lives in the segment's object list,
-- which names it for the scripted events and forgets it when it dies.
function beCX00SegmentInfo.newObject(class, fields)
  fields.table = "beCX00SegmentInfo.objects"
  local object = class:new(fields)
  beCX00SegmentInfo.objects[fields.name] = object
  return object
end

-- A box that runs its event once, the first time the player walks in.
function beCX00SegmentInfo.newOnceBox(name, at, size, event)
  local box = beCX00SegmentInfo.newObject(BoxClass, {name = name})
  box:setPos(at)
  box:setDimensions(size)
  box:setFlag(Helper.flags.once)
  box:setActivationEvent(event)
  return box
end

function beCX00SegmentInfo.makeObjects()
  local new = beCX00SegmentInfo.newObject
  -- East of the start, a clay vase carrying the first Titan Tablet, which
  -- stays owned.
  local vase = new(BreakableClass, {name = "vase1", Type = "Clay Vase1"})
  vase:setPos(vector(4, 0, 0))
  vase:pickupType("Pup#Titan")
  vase:pickupObj("Titan#1")
  -- Further east, a checkpoint that saves once.
  beCX00SegmentInfo.newOnceBox("checkpoint1", vector(7, 0, 1), vector(1, 2, 2), "$(HERE)/checkpoint.se")
  -- The stone door across the way, closed at the start.
  local door = new(GateClass, {name = "door1", modelFile = "$(HERE)/door", initialState = "closed"})
  door:setPos(vector(11, 0, 0))
  door:setSound("stone01")
  -- Beside the door, the switch whose breaking throws it and opens the door.
  local switch = new(BreakableClass, {name = "Switch", Type = "Plutonian Switch"})
  switch:setPos(vector(9, -2, 0))
  switch:setBrokenEvent("$(HERE)/switch.se")
  -- Past the door, the arena: walking into its box switches the spawn
  -- manager on, which brings the wave's two Swordmen from its two points
  -- into the group "wave1" and waits until both are dead.
  new(Group, {name = "wave1"})
  local north = new(SpawnPoint, {name = "wave1north"})
  north:setCreateType("SwordmanClass")
  north:setPos(vector(17, 4, 0))
  local south = new(SpawnPoint, {name = "wave1south"})
  south:setCreateType("SwordmanClass")
  south:setPos(vector(17, -4, 0))
  local manager = new(SpawnPointManager, {name = "spm_wave1", group = "wave1"})
  manager:addItem(north)
  manager:addItem(south)
  manager:setScriptFile("$(HERE)/wave1.spm")
  beCX00SegmentInfo.newOnceBox("arena1", vector(15, 0, 1), vector(1, 2, 2), "$(HERE)/arena.se")
end

-- The effects of the segment's east side: a bolt striking from above into
-- its helper, the ambient motes an effect helper runs, a banner with a copy
-- on either side of the way to the east doorway, and a placed sound.
function beCX00SegmentInfo.makeEffects()
  local new = beCX00SegmentInfo.newObject
  local bolt = new(LightningFXClass, {name = "bolt1"})
  bolt:setPos(vector(14, 6, 0))
  bolt:setStart(vector(14, 6, 3))
  local motes = new(HelperFXClass, {name = "motes1"})
  motes:setPos(vector(12, 4, 0.5))
  motes:setName("AmbientMotes")
  local b = "banner1"
  BannerFX.bannerCreate(b)
  BannerFX.bannerSetMatrix(b, matrix(vector(14, -2, 3)))
  BannerFX.bannerSetLength(b, 4)
  BannerFX.bannerSetWidthMin(b, 1)
  BannerFX.bannerSetWidthMax(b, 1)
  BannerFX.bannerSetDispPerpMax(b, 0.3)
  BannerFX.bannerSetSpeedPerpMin(b, 0.05)
  BannerFX.bannerSetSpeedPerpMax(b, 0.1)
  BannerFX.bannerSetWindSpeed(b, 8)
  BannerFX.bannerSetBrightness(b, 1)
  BannerFX.bannerSetShadeIntensity(b, 1)
  BannerFX.bannerSetOpacity(b, 1)
  BannerFX.bannerSetTexture(b, "banner01")
  local i = "banner1copy"
  BannerInstFX.instCreate(i)
  BannerInstFX.instSetMatrix(i, matrix(vector(14, 6, 3)))
  BannerInstFX.instSetLength(i, 1)
  BannerInstFX.instSetWidth(i, 1)
  BannerInstFX.instSetDepth(i, 1)
  BannerInstFX.instSetBrightness(i, 1)
  BannerInstFX.instSetParent(i, b)
  local sound = new(SoundClass, {name = "chime1"})
  sound:setPos(vector(15, -4, 0))
  sound:setBankName("Misc")
  sound:setSoundName("Bling")
end

-- The segment switch in the east doorway: its box fills the doorway, and a
-- player arriving from CX01 stands west of it, outside the box.
function beCX00SegmentInfo.makeSwitch()
  local tp = beCX00SegmentInfo.newObject(SegSwitchClass, {name = "TP1"})
  tp:setPos(vector(20.5, 2, 0))
  tp.box:setPos(vector(20.5, 2, 1))
  tp.box:setDimensions(vector(0.75, 1.8, 3))
  tp.destSeg = "CX01"
  tp.destTP = "TP0"
  tp.startOff = vector(-3, 0, -1)
end

-- The west wall's doorway (y from 0 to 4) leads into the enemy hall: once
-- the player is in the passage behind it, the segment's frame sync
-- activates EN00, once per activation.
CX00Doorway = { x = -21.5, y0 = 0, y1 = 4, sent = 0, watching = 0 }

function beCX00SegmentInfo.doorway()
  if CX00Doorway.sent == 0 and player1 then
    local at = player1:getPos()
    if at.x < CX00Doorway.x and at.y > CX00Doorway.y0 and at.y < CX00Doorway.y1 then
      CX00Doorway.sent = 1
      Msg.send("BE_locActivate", "Rome", "SoR", "EN00", "")
    end
  end
end

function beCX00SegmentInfo.activate()
  -- The segment's particle data linked in place of the last segment's.
  SoRLinkSegment("CX00")
  -- Lightning stops whenever a location goes dormant: started again on a
  -- return, the bolt helpers make their bolts anew as they wake.
  if beCX00SegmentInfo.initialised == 1 and SpecialFX then
    SpecialFX.lightningInit("lit008", 300)
  end
  Player.ensureCreated()
  -- The game camera follows the player.
  Msg.send("camera", "target", player1)
  if beCX00SegmentInfo.initialised == 0 then
    beCX00SegmentInfo.makeObjects()
    beCX00SegmentInfo.makeEffects()
    beCX00SegmentInfo.makeSwitch()
  end
  beCX00SegmentInfo.initialised = 1
  CX00Doorway.sent = 0
  if CX00Doorway.watching == 0 then
    Msg.addHandler(beCX00SegmentInfo.doorway, "CX00_FRAMESYNC")
    CX00Doorway.watching = 1
  end
  beSetPlayerStart()
end

function beCX00SegmentInfo.dormant()
end

function beCX00SegmentInfo.free()
  beCX00SegmentInfo.initialised = 0
  if CX00Doorway.watching == 1 then
    Msg.removeHandler(beCX00SegmentInfo.doorway, "CX00_FRAMESYNC")
    CX00Doorway.watching = 0
  end
end
