-- Classes of script objects.
--
-- class{base = B, __type = "Name", ...} makes a class table; Class:new{...}
-- makes an object of it and runs its method init. A field that an object
-- lacks is looked up in its class, then in the class's base, and so on up
-- to the root class; the entity classes' root gets its methods (init,
-- getFlag, setPriority, getPriority) from the engine.

ClassTag = newtag()

function classLookup(t, name)
  local parent = rawget(t, "__class")
  if parent == nil then
    parent = rawget(t, "base")
  end
  if parent ~= nil then
    return parent[name]
  end
  return nil
end

settagmethod(ClassTag, "index", classLookup)

function classNew(self, object)
  if object == nil then
    object = {}
  end
  object.__class = self
  settag(object, ClassTag)
  if object.init then
    object:init()
  end
  return object
end

function class(description)
  if description == nil then
    description = {}
  end
  description.new = classNew
  settag(description, ClassTag)
  return description
end

-- Run once per frame by the script core; the game's scripts replace it.
function updateStateMachines()
end
