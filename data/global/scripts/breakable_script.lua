-- Which attackers wobble and break each breakable type: BRK.setInfo(type,
-- break flags, wobble flags), the flags from the table BRK.flags.
local f = BRK.flags
local anyWeapon = f.player_any_weapon
local brushOrEnemy = f.player_brush + f.enemy_damage

-- Vases, barrels and chests: any weapon breaks them, a brush wobbles them.
BRK.setInfo("Clay Vase1", anyWeapon, brushOrEnemy)
BRK.setInfo("Clay Vase2", anyWeapon, brushOrEnemy)
BRK.setInfo("Clay Vase3", anyWeapon, brushOrEnemy)
BRK.setInfo("Stone Vase1", anyWeapon, brushOrEnemy)
BRK.setInfo("Stone Vase2", anyWeapon, brushOrEnemy)
BRK.setInfo("Stone Vase3", anyWeapon, brushOrEnemy)
BRK.setInfo("Wood Barrel", anyWeapon + f.enemy_knockback, brushOrEnemy)
BRK.setInfo("Wood Sea Chest", anyWeapon, brushOrEnemy)
-- Metal and Herculean props take Herculean strength.
BRK.setInfo("Metal Vase1", f.player_herculean + f.enemy_herculean_knockback, anyWeapon + brushOrEnemy)
BRK.setInfo("Metal Vase2", f.player_herculean + f.enemy_herculean_knockback, anyWeapon + brushOrEnemy)
BRK.setInfo("Metal Vase3", f.player_herculean + f.enemy_herculean_knockback, anyWeapon + brushOrEnemy)
BRK.setInfo("Herc Barrel", f.player_herculean + f.boss_knockbackherc, anyWeapon + brushOrEnemy)
BRK.setInfo("Herc Sea Chest", f.player_herculean, anyWeapon + brushOrEnemy)
BRK.setInfo("Herc Blood Stone", f.player_herculean, anyWeapon)
BRK.setInfo("Magicwall Herc", f.player_herculean, anyWeapon)
BRK.setInfo("Jovian Vase1", f.player_jovian, anyWeapon + brushOrEnemy)
-- Doors and walls need the axe.
BRK.setInfo("CD1 Axe Door", f.player_axe_only + f.player_axe_herc_only, anyWeapon)
BRK.setInfo("SW Break Wall", f.player_axe_only, anyWeapon)
BRK.setInfo("CB2 Wall", f.player_axe_herc_only, 0)
-- Switches answer their magic; the Plutonian Switch answers any weapon too,
-- as the demo's player carries no magic and breaks it with the sword.
BRK.setInfo("Plutonian Switch", f.player_plutonian + anyWeapon, anyWeapon)
BRK.setInfo("Throneroom Switch", anyWeapon, 0)
BRK.setInfo("G2 Switch", f.player_jovian, anyWeapon)
-- Bushes break and grow back; cocoons wobble when anything passes.
BRK.setInfo("Bush1", anyWeapon, f.player_brush + f.enemy_knockback)
BRK.setInfo("Spawn Bush", anyWeapon, f.player_brush + f.enemy_knockback)
BRK.setInfo("Breakable Cocoon", anyWeapon, brushOrEnemy)
BRK.setInfo("Cocoon", 0, brushOrEnemy)
