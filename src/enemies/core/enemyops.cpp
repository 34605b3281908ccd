// The enemy operations other code calls: the common instance init, levels,
// attack weight and range, the effective level, variants and skins, kills,
// holds and drain, resurrection, aggression and difficulty, the damage hook
// and the lookups.
#include <cmath>
#include <cstring>

#include "enemies/core/enemy.h"
#include "enemies/core/steps.h"
#include "game/anim/animtable.h"
#include "game/combat/contact.h"
#include "game/hooks/hooks.h"
#include "game/main/gamestate.h"
#include "game/main/setup.h"
#include "game/player/player.h"
#include "render/resources/model.h"
#include "render/scene/mtxlink.h"
#include "script/se/globals.h"
#include "shell/core/debug.h"
#include "shell/core/rand.h"
#include "shell/file/file.h"
#include "shell/msg/msg.h"
#include "world/anim/animator.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"

namespace {

// Health of a level index as a factor of the first row's health.
const float kHealthFactors[] = {1.0f, 1.7f, 3.0f, 5.0f, 10.0f};
// Taken from the table's size, so the clamp in ENEMY_setLevel follows when a factor is added. With
// five factors, level index 4 and every higher index use 10.0.
constexpr int32_t kHealthFactorCount = sizeof kHealthFactors / sizeof kHealthFactors[0];
// ENEMY_findVariantRow walks a table without knowing its length and stops at this key, so a
// variant table has to end with a row of key 7 and no real row may use it.
const int32_t kVariantRowsEnd = 7;
// The start-up event that declares the game flags the difficulty counts.
const char kFlagsFile[] = "$(SE)/flags.se";

// Scaled in double and then rounded to float: 4294967295 gives a value just under 1 that rounds to
// exactly 1.0f, so callers must accept the upper bound as a possible result.
float uniform() { return static_cast<float>(RAND_next() * (1.0 / 4294967296.0)); }


// The row of a key, or row 0 for a key without a row.
const EnemyVariantRow* rowOrNormal(const EnemyVariantRow* rows, int32_t key) {
  const EnemyVariantRow* r = ENEMY_findVariantRow(rows, key);
  // This is still null when the table itself is null or has no row 0; setRowModel takes null to
  // mean that the present model stays.
  return r ? r : ENEMY_findVariantRow(rows, 0);
}

// Sets the model of a variant row; a champion row without its own model
// text takes the text of row 0.
void setRowModel(EntityRec* e, const EnemyVariantRow* rows, const EnemyVariantRow* row) {
  if (!row) return;
  // The row is copied so that a text borrowed from row 0 goes to the model step without changing
  // the caller's table.
  EnemyVariantRow chosen = *row;
  if (!chosen.text && row->key == 1)
    if (const EnemyVariantRow* normal = ENEMY_findVariantRow(rows, 0)) chosen.text = normal->text;
  g_enemySteps.setModel(e, &chosen);
}

// Fetches the player through the script global. The value is zeroed first, so a lookup that fills
// in nothing leaves the letter 0 and the result null; a global that does not hold an entity also
// gives null.
EntityRec* playerGlobal() {
  SeArg value = {};
  SE_getGlobal("player", &value);
  return value.letter == 'E' ? static_cast<EntityRec*>(value.v.p) : nullptr;
}

bool isEnemy(const EntityRec* e) { return e && e->cls && e->cls->typeCode == ENEMY_CLASS_KIND; }
bool isLive(const EntityRec* e) { return e && (e->flags & ENTITY_LIVE); }

// Calls fn for each live enemy in the global entity list. Entities of other classes and those
// without the live flag are passed over.
template <typename Fn>
void forEachEnemy(Fn fn) {
  EntityList* list = IV_globals.entityList;
  if (!list) return;
  for (EntityRec* e = list->first; e;) {
    // The successor is read before fn runs, so fn may take e itself out of the list, but it must
    // not remove the entity that follows.
    EntityRec* next = e->next;
    if (isEnemy(e) && isLive(e)) fn(e);
    e = next;
  }
}

}  // namespace

// The first row with the key wins. A null table gives null, and so does a search for key 7,
// because the loop ends before comparing that row.
const EnemyVariantRow* ENEMY_findVariantRow(const EnemyVariantRow* rows, int32_t key) {
  for (const EnemyVariantRow* r = rows; r && r->key != kVariantRowsEnd; ++r)
    if (r->key == key) return r;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Instance init and levels

void ENEMY_initCommon(EntityRec* e, int32_t type, const EnemyTypeTuning* tuning, const EnemyVariantRow* rows) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return;
  GameEntityExt* x = GAME_ext(e);
  d->type = type;
  // Champion, variant and group start at their base values, because the group load, the row lookup
  // and the sound and skin steps that follow work from them.
  d->champion = d->variant = d->group = 0;
  g_enemySteps.loadGroup(type, 0);
  d->tuning = tuning;
  d->variantRows = rows;
  // The level index must already be set on the block. An index outside the tuning's rows leaves
  // d->level as it was, and the attack range below is then drawn from those old values.
  if (tuning && tuning->levels && d->levelIndex >= 0 && d->levelIndex < tuning->levelCount)
    d->level = tuning->levels[d->levelIndex];
  setRowModel(e, rows, rowOrNormal(rows, d->variant));
  // This follows setRowModel because that call can change the model, and the entity must take its
  // matrix from the root link of the model it ends up with.
  if (x->model) ENTITY_setMatrix(e, MODEL_getRootLink(x->model));
  // A point between the two limits: with 2.0 and 4.0 and a random value of 0.25 the enemy keeps a
  // distance of 2.5.
  d->attackRange = d->level.minAttackRange + uniform() * (d->level.maxAttackRange - d->level.minAttackRange);
  if (x->model) MODEL_setModifierParam(x->model, 6, 0);
  ANIMTAB_setOwner(e);
  // The three parts of the skin index are reset before ENEMY_computeSkinIndex combines them.
  d->skinVariant = d->skinLayer = d->damageStage = 0;
  ENEMY_computeSkinIndex(e);
  g_enemySteps.effectsCreate(e);
  // Registers the use of the base group. setVariant and ENEMY_setChampion undo it with -1 when
  // they move the enemy to another group.
  g_enemySteps.useGroup(type, 0, 1);
}

// Levels count from 1 here but are stored as an index from 0, and the argument is clamped: with
// four rows, 0 becomes level 1 and 9 becomes level 4. The row is copied into the block, so
// adjusting it leaves the shared tuning alone. Weight, health and scale are all computed from that
// copy and therefore come last.
void ENEMY_setLevel(EntityRec* e, int32_t level) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d || !d->tuning || !d->tuning->levels || d->tuning->levelCount < 1) return;
  const EnemyTypeTuning* t = d->tuning;
  if (level <= 0) level = 1;
  if (level > t->levelCount) level = t->levelCount;
  d->levelIndex = level - 1;
  d->level = t->levels[d->levelIndex];
  d->damageModifier = d->level.damageModifier;
  const int32_t factor = d->levelIndex < kHealthFactorCount ? d->levelIndex : kHealthFactorCount - 1;
  // Health comes from the first row times the factor, replacing the health of the copied row. With
  // 100 in the first row, level 3 has index 2 and factor 3.0, so it gets 300.
  d->level.health = kHealthFactors[factor] * t->levels[0].health;
  ENEMY_chooseAttackWeight(e, 0);
  ENEMY_resetHealth(e);
  ENEMY_applyScale(e);
}

// Refills the enemy to full. The maximum set here is also the base from which ENEMY_drain takes
// its share.
void ENEMY_resetHealth(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return;
  GameEntityExt* x = GAME_ext(e);
  x->health = x->maxHealth = d->level.health;
}

void ENEMY_applyScale(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d || !GAME_ext(e)->model) return;
  const VEC3 scale = {d->level.scale, d->level.scale, d->level.scale};
  IV_entitySetScale(e, &scale);
}

// With halve set, the present weight is cut in two and no new one is drawn, so repeated calls keep
// shrinking it: 0.8, 0.4, 0.2. Otherwise a fresh weight is drawn from the level row.
void ENEMY_chooseAttackWeight(EntityRec* e, int32_t halve) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return;
  if (halve) {
    d->attackWeight *= 0.5f;
    return;
  }
  // For limits 0.2 and 0.4 and a random value of 0.5 the base is 0.3. A champion adds 0.5 and
  // level index 2 adds 0.1, giving 0.9; at level index 4 the sum would be 1.0 and the cap makes it
  // 0.99.
  float w = d->level.minAttackWeight + uniform() * (d->level.maxAttackWeight - d->level.minAttackWeight);
  if (d->champion) w += 0.5f;
  w += static_cast<float>(d->levelIndex) * 0.05f;
  if (w > 0.99f) w = 0.99f;
  d->attackWeight = w;
}

// Adjusts the distance the enemy keeps. Kind 0 steps nearer, kind 1 steps back, kind 2 draws a new
// distance from the level row and kind 3 fits it to the chosen attack; other kinds leave it
// unchanged.
void ENEMY_setAttackRange(EntityRec* e, int32_t kind) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return;
  const EnemyLevelRow& row = d->level;
  switch (kind) {
    case 0:
      // Moves in by 0.5 to 1.0, stopping at the row's minimum.
      d->attackRange -= 0.5f + uniform() * 0.5f;
      if (d->attackRange < row.minAttackRange) d->attackRange = row.minAttackRange;
      break;
    case 1:
      // Moves out by 0.2 to 0.5, stopping at the row's maximum.
      d->attackRange += 0.2f + uniform() * 0.3f;
      if (d->attackRange > row.maxAttackRange) d->attackRange = row.maxAttackRange;
      break;
    case 3: {
      const EnemyTypeTuning* t = d->tuning;
      const EnemyAttackSequence* s = d->chosen;
      // Attack numbers count from 1, so 0 fails the test and number n is row n - 1.
      if (s && t && t->attackDefs && s->attack1 >= 1 && s->attack1 <= t->attackDefCount) {
        const EnemyAttackDef& def = t->attackDefs[s->attack1 - 1];
        d->attackRange = def.rangeMin + uniform() * (def.rangeMax - def.rangeMin);
        break;
      }
      // Without a chosen sequence or a valid first attack, kind 3 behaves as kind 2.
      [[fallthrough]];
    }
    case 2:
      d->attackRange = row.minAttackRange + uniform() * (row.maxAttackRange - row.minAttackRange);
      break;
    default:
      break;
  }
}

// Returns an index from 0, raised by the counter streak. The integer division gives nothing up to
// a streak of 18, one level from 19 (16 / 16) and two from 35 (32 / 16). The result stops at the
// last tuning row; without tuning rows there is no upper limit.
int32_t ENEMY_effectiveLevel(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return 0;
  const int32_t streak = g_enemy.counters.streak;
  int32_t level = d->levelIndex + (streak < 4 ? 0 : (streak - 3) / 16);
  const int32_t count = d->tuning ? d->tuning->levelCount : 0;
  if (count > 0 && level >= count) level = count - 1;
  return level;
}

// ---------------------------------------------------------------------------
// Variants and skins

namespace {

// Switching off returns to the normal variant and base group, whichever variant was on. The
// champion mark is untouched, and ENEMY_applyVariant gives it precedence over the variant for the
// model.
void setVariant(EntityRec* e, int32_t on, int32_t variant, int32_t group) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return;
  // The old group has to be given back before d->group is overwritten, since ENEMY_applyVariant
  // adds the use of whichever group the block names by then.
  g_enemySteps.useGroup(d->type, d->group, -1);
  d->variant = on ? variant : ENEMY_VARIANT_NORMAL;
  d->group = on ? group : ENEMY_GROUP_BASE;
  ENEMY_applyVariant(e);
}

}  // namespace

void ENEMY_setShade(EntityRec* e, int32_t on) { setVariant(e, on, ENEMY_VARIANT_SHADE, ENEMY_GROUP_SHADE); }
void ENEMY_setFlame(EntityRec* e, int32_t on) { setVariant(e, on, ENEMY_VARIANT_FLAME, ENEMY_GROUP_FLAME); }
void ENEMY_setElectric(EntityRec* e, int32_t on) { setVariant(e, on, ENEMY_VARIANT_ELECTRIC, ENEMY_GROUP_ELECTRIC); }

void ENEMY_setChampion(EntityRec* e, int32_t on) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return;
  g_enemySteps.useGroup(d->type, d->group, -1);
  // d->variant keeps its value, so an enemy whose champion mark is taken off gets the model of its
  // earlier variant again.
  d->champion = on ? 1 : 0;
  d->group = on ? ENEMY_GROUP_CHAMPION : ENEMY_GROUP_BASE;
  // The Fetter keeps its model: only the words change.
  if (d->type == ENEMY_TYPE_FETTER) return;
  ENEMY_applyVariant(e);
}

// Brings model, shadow flag, effect, skin and sound bank in line with the champion and variant
// fields. Callers set those fields and drop the old group's use first; the new use is added at the
// end.
void ENEMY_applyVariant(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return;
  GameEntityExt* x = GAME_ext(e);
  if (d->champion == 1 || d->champion == 2) {
    // There is no fallback to row 0 here: a table without a champion row keeps the present model.
    setRowModel(e, d->variantRows, ENEMY_findVariantRow(d->variantRows, 1));
    d->skinVariant = 1;
    x->gameFlags |= GAMEFLAG_SHADOW;
    g_enemySteps.variantEffect(e, 0);
  } else {
    x->gameFlags &= ~GAMEFLAG_SHADOW;
    // Turns variant 0, 1, 2 or 3 into row key 0, 3, 4 or 5. Key 1 belongs to the champion row, and
    // a variant outside the range is treated as 0.
    static const int32_t kKeys[] = {0, 3, 4, 5};
    const int32_t variant = d->variant >= 0 && d->variant <= 3 ? d->variant : 0;
    // A table without a row of the key nor of key 0 keeps the model.
    setRowModel(e, d->variantRows, rowOrNormal(d->variantRows, kKeys[variant]));
    if (variant != ENEMY_VARIANT_NORMAL) g_enemySteps.variantEffect(e, variant);
    d->skinVariant = 0;
  }
  // Chosen after the branches above, because the step is given only the entity and so has to work
  // from its settled state.
  d->soundBank = g_enemySteps.selectSoundBank(e);
  g_enemySteps.useGroup(d->type, d->group, 1);
}

void ENEMY_setSkinCounts(int32_t type, int32_t variants, int32_t layers, int32_t stages) {
  if (ENEMY_validType(type)) g_enemy.skins[type] = {variants, layers, stages};
}

EnemySkinCounts ENEMY_skinCounts(int32_t type) { return ENEMY_validType(type) ? g_enemy.skins[type] : EnemySkinCounts{}; }

// Packs variant, layer and damage stage into one number and passes it to the model when it
// changes. Call it again after changing any of the parts or the health fraction.
void ENEMY_computeSkinIndex(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return;
  const EnemySkinCounts c = ENEMY_skinCounts(d->type);
  // A count of 0 is raised to 1, so a type without registered counts still gets a valid index,
  // namely its layer with stage 0.
  const int32_t layers = c.layers > 0 ? c.layers : 1;
  const int32_t stages = c.stages > 0 ? c.stages : 1;
  if (d->skinVariant < 0 || d->skinVariant >= c.variants) d->skinVariant = 0;
  // A carried pickup of type 8 or 9 overrides the skin variant, even a champion's, provided the
  // type has that many variants.
  if (d->carriesPickup && (d->pickupType == 8 || d->pickupType == 9)) {
    const int32_t carried = d->pickupType == 8 ? 2 : 3;
    if (carried < c.variants) d->skinVariant = carried;
  }
  // Truncates downward: with four stages, full health gives 0, half health gives 3 * 0.5 = 1.5 and
  // so stage 1, and stage 3 comes at a fraction of 0.
  d->damageStage = static_cast<int32_t>(static_cast<float>(stages - 1) * (1.0f - d->healthFraction));
  // Stage varies fastest, then layer, then variant. With 2 layers and 4 stages, variant 1, layer 1
  // and stage 2 give (2 * 1 + 1) * 4 + 2 = 14.
  const int32_t index = (layers * d->skinVariant + d->skinLayer) * stages + d->damageStage;
  if (index == d->skinIndex) return;
  d->skinIndex = index;
  if (HX_MODEL* model = GAME_ext(e)->model) MODEL_setModifierParam(model, 10, static_cast<uintptr_t>(index));
}

// ---------------------------------------------------------------------------
// Kills, holds and drain

void ENEMY_kill(EntityRec* e, int32_t withAnim) {
  EnemyDataBlock* d = ENEMY_data(e);
  // An enemy already marked dead is left alone, so a second kill does not restart its death.
  if (!d || (GAME_ext(e)->gameFlags & GAMEFLAG_DEAD)) return;
  d->status &= ~ENEMY_ST_KILL_PENDING;
  if (withAnim) {
    d->deathKind = 0;
    ENEMY_enterState(e, ENEMY_STATE_DYING);
  } else {
    // This path skips the dying state, which otherwise sends this message on entry, so it is sent
    // here before the dead state.
    MSG_send(ENEMY_TIMETODIE, e);
    ENEMY_enterState(e, ENEMY_STATE_DEAD);
  }
}

void ENEMY_killBy(EntityRec* killer, EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return;
  // Set before the state change because the dying state's entry drops the pickup and hands this
  // killer to it.
  ENEMY_refSet(&d->killer, killer);
  d->deathKind = 0;
  ENEMY_enterState(e, ENEMY_STATE_DYING);
}

void ENEMY_bomb(const VEC3* centre, float radius) {
  // Looked up once for the whole walk; every enemy killed below is credited to the player, who may
  // be null.
  EntityRec* player = playerGlobal();
  forEachEnemy([&](EntityRec* e) {
    EnemyDataBlock* d = ENEMY_data(e);
    const GameEntityExt* x = GAME_ext(e);
    // Dead, hidden and inactive enemies are spared, and so are those in a dormant pose, still
    // spawning or in limbo.
    if (!d || (x->gameFlags & GAMEFLAG_DEAD) || !(x->gameFlags & GAMEFLAG_VISIBLE)) return;
    if (!(d->activity & ENEMY_ACT_ACTIVE)) return;
    if (d->status & (ENEMY_ST_DORMANT_POSE | ENEMY_ST_SPAWNING | ENEMY_ST_LIMBO)) return;
    // A null centre skips the distance test, so all enemies that passed the checks above die and
    // the radius is unused.
    if (centre) {
      // Without a model the enemy has no place to be near.
      if (!x->model) return;
      const VEC3 p = ECOLL_modelPosition(e);
      const float dx = p.x - centre->x, dy = p.y - centre->y, dz = p.z - centre->z;
      // Squared lengths are compared to save the root. With radius 4 the limit is 16, and an enemy
      // at exactly that distance still dies.
      if (dx * dx + dy * dy + dz * dz > radius * radius) return;
    }
    ENEMY_refSet(&d->killer, player);
    d->deathKind = 0;
    ENEMY_enterState(e, ENEMY_STATE_DYING);
  });
}

void ENEMY_killAllOfType(int32_t type) {
  const char* name = ENEMY_classNameFromType(type);
  if (!name) return;
  forEachEnemy([&](EntityRec* e) {
    // Compares class names as text and sends a kill message, which does not go through the dying
    // state here.
    if (e->cls->name && std::strcmp(e->cls->name, name) == 0) MSG_send(ET_KILL, e);
  });
}

void ENEMY_killAll() {
  forEachEnemy([](EntityRec* e) { MSG_send(ET_KILL, e); });
}

void ENEMY_freezeAll() {
  forEachEnemy([](EntityRec* e) {
    // Enemies already hijacked are not sent the message twice, and dead ones are left out.
    if (!(e->flags & ENTITY_HIJACKED) && !(GAME_ext(e)->gameFlags & GAMEFLAG_DEAD)) MSG_send(ET_HIJACK, e);
  });
}

void ENEMY_unfreezeAll() {
  forEachEnemy([](EntityRec* e) { ENEMY_release(e); });
}

// The flag test makes this harmless for an enemy that is not frozen, which is why
// ENEMY_unfreezeAll can call it for each one.
void ENEMY_release(EntityRec* e) {
  if (isEnemy(e) && (e->flags & ENTITY_HIJACKED)) MSG_send(ET_RELEASE, e);
}

void ENEMY_setHeld(EntityRec* e, int32_t on) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return;
  GameEntityExt* x = GAME_ext(e);
  if (on) {
    // Knockback, hurt and guard are cleared so that nothing of the interrupted state goes on while
    // the enemy is held.
    x->knockbackTime = 0.0f;
    x->knockbackVelocity = {0.0f, 0.0f, 0.0f};
    x->gameFlags &= ~ENEMY_GF_HURT;
    d->activity &= ~ENEMY_ACT_GUARD;
    d->status |= ENEMY_ST_HELD;
    ENEMY_enterState(e, ENEMY_STATE_HELD);
  } else {
    d->status &= ~ENEMY_ST_HELD;
    // A die request that came in while the enemy was held, for example from ENEMY_drain, takes
    // effect on release.
    ENEMY_enterState(e, (d->requests & ENEMY_RQ_DIE) ? ENEMY_STATE_DYING : ENEMY_STATE_LOCKED);
  }
}

// Switching on relies on the limbo state to set its status bit on entry; switching off clears that
// bit and leaves the state itself unchanged.
void ENEMY_setMoribund(EntityRec* e, int32_t on) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return;
  if (on) {
    ENEMY_enterState(e, ENEMY_STATE_LIMBO);
  } else {
    d->status &= ~ENEMY_ST_LIMBO;
  }
}

float ENEMY_drain(EntityRec* e, float amount, float* outHealth, EntityRec* drainer) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return 0.0f;
  GameEntityExt* x = GAME_ext(e);
  // The amount is a fraction of maximum health: 0.1 of 200 with a modifier of 0.5 drains 10.
  const float drained = amount * x->maxHealth * d->level.drainModifier;
  if (drained > x->health) {
    x->health = 0.0f;
    // Health stops at 0 and death is only requested; ENEMY_setHeld acts on the request when the
    // hold ends.
    d->requests |= ENEMY_RQ_DIE;
  } else {
    x->health -= drained;
  }
  if (outHealth) *outHealth = x->health;
  ENEMY_refSet(&d->killer, drainer);
  // The death code later reads these kinds. A drainer without player data leaves the earlier
  // values in place.
  if (PlayerDataBlock* p = PLAYER_data(drainer)) {
    d->hitWeaponKind = p->weaponKind;
    d->attackerMagicKind = p->activeMagic;
  }
  x->hitKind = 0;
  x->deathKind = 0;
  // Returns the computed amount, even when the enemy had less health left than that.
  return drained;
}

EntityRec* ENEMY_resurrect(EntityRec* old, int32_t type, const char* name, void* spawnAnim, int32_t killOld) {
  EnemyDataBlock* d = ENEMY_data(old);
  const char* className = ENEMY_classNameFromType(type);
  if (!d || !(d->activity & ENEMY_ACT_ACTIVE) || !className || !name) return nullptr;
  MSG_send(ET_NEW, name, className, "beGameInfo.currObjList");
  // The creation message returns no entity, so the new one is found by the name it was given.
  EntityRec* fresh = ENTITY_findGlobal(name);
  if (!ENEMY_data(fresh)) return nullptr;
  HX_MODEL* from = GAME_ext(old)->model;
  HX_MODEL* to = GAME_ext(fresh)->model;
  // The new enemy takes over the old one's placement before the reset and the spawn animation run.
  if (from && to) MODEL_getRootLink(to)->local = MODEL_getRootLink(from)->local;
  MSG_send(GAMENT_RESET, fresh);
  g_enemySteps.spawnWithAnim(fresh, spawnAnim, 30.0f, 1);
  MSG_send(ENEMY_RESURRECTION, fresh, old->cls);
  // The old enemy goes last because its model and class are read above.
  if (killOld) MSG_send(ET_KILL, old);
  return fresh;
}

// ENEMY_stateAttack clears this bit when a sequence starts and reads it after each attack to
// decide on a taunt.
void ENEMY_markAttackLanded(EntityRec* attacker, EntityRec*) {
  if (EnemyDataBlock* d = ENEMY_data(attacker)) d->status |= ENEMY_ST_LANDED;
}

void ENEMY_damageHook(EntityRec* attacker, EntityRec*, FightDamageRecord* hit) {
  if (hit && ENEMY_data(attacker) && hit->damage < 0.25f) hit->flags |= 0x4;
}

// ---------------------------------------------------------------------------
// Aggression and difficulty

void ENEMY_setAggression(float value) {
  // Values are limited to 0 through 0.95, so patience runs from 0 to 19: 0.95 * 21 is 19.95, cut
  // to 19, and 0.5 gives 10.
  if (value > 0.95f) value = 0.95f;
  if (value < 0.0f) value = 0.0f;
  g_enemy.aggression = value;
  g_enemy.patience = static_cast<int32_t>(value * 21.0f);
}

// Counts the finished flags and uses the count, 0 to 6, as a row of the table. Three finished
// flags give the settings 2, 3 and 4.
void ENEMY_calcDifficulty() {
  static const char* const kFlags[] = {"doneSoR", "doneCaves", "doneCity", "doneSwamp", "doneGrotto", "doneOrvel2"};
  static const int32_t kTable[7][3] = {{1, 1, 2}, {1, 2, 3}, {2, 3, 3}, {2, 3, 4}, {3, 4, 5}, {4, 4, 5}, {4, 5, 5}};
  // Summed wide: a flag holding any 32-bit value must not overflow the count.
  int64_t n = 0;
  const char* odd = nullptr;
  int32_t oddValue = 0;
  for (const char* flag : kFlags) {
    const int32_t v = g_gameHooks.level.FLAG_getValue(flag);
    n += v;
    if (!odd && (v < 0 || v > 1)) {
      odd = flag;
      oddValue = v;
    }
  }
  if (n < 0 || n > 6) {
    // Only a flag outside 0 and 1 can take the count out of range: name it
    // and the file that declares the flags.
    char file[FILE_PATH_SIZE];
    FILE_userPath(kFlagsFile, file, sizeof file);
    DEBUG_ABORT(
        "This appears to be slightly impossible\n"
        "(flag \"%s\" holds %d where 0 or 1 belongs; flags are declared in \"%s\")\n",
        odd ? odd : "", oddValue, file);
  }
  // The range check has to come first, since n indexes the seven rows directly.
  for (int i = 0; i < 3; ++i) g_enemy.difficulty[i] = kTable[n][i];
}

int32_t ENEMY_getDifficulty(EntityRec*, int32_t setting) {
  if (setting < 0 || setting > 2) DEBUG_ABORT("Incorrect difficulty setting: %d\n", setting);
  return g_enemy.difficulty[setting];
}

// ---------------------------------------------------------------------------
// Lookups

HX_MTXLINK* ENEMY_getNode(EntityRec* entity) {
  if (!entity) return nullptr;
  const GameEntityExt* x = GAME_ext(entity);
  if (!x->model || !x->referenceLink) return nullptr;
  // An enemy remembers its node: the search by name runs again only when
  // its model, the model's links or the name changed.
  EnemyDataBlock* d = ENEMY_data(entity);
  if (d && d->nodeModel == x->model && d->nodeSerial == x->model->linkSerial && d->nodeName == x->referenceLink)
    return d->node;
  HX_MTXLINK* node = MODEL_findLink(x->model, x->referenceLink);
  // A failed search is stored as well, so a missing link is not looked for again until one of the
  // three remembered values changes.
  if (d) {
    d->nodeModel = x->model;
    d->nodeSerial = x->model->linkSerial;
    d->nodeName = x->referenceLink;
    d->node = node;
  }
  return node;
}

// Works from a class name alone, without an instance, by calling the lookup registered for the
// type. An unknown class or a type without that lookup gives null; the two path functions below
// follow the same pattern.
const EnemyVariantRow* ENEMY_typeVariant(const char* className, int32_t key) {
  const int32_t type = ENEMY_typeFromClassName(className);
  return ENEMY_validType(type) && g_enemy.typeLookups[type].variant ? g_enemy.typeLookups[type].variant(key) : nullptr;
}

const char* ENEMY_typeIdleAnimPath(const char* className) {
  const int32_t type = ENEMY_typeFromClassName(className);
  return ENEMY_validType(type) && g_enemy.typeLookups[type].idleAnim ? g_enemy.typeLookups[type].idleAnim() : nullptr;
}

const char* ENEMY_typeAttackAnimPath(const char* className) {
  const int32_t type = ENEMY_typeFromClassName(className);
  return ENEMY_validType(type) && g_enemy.typeLookups[type].attackAnim ? g_enemy.typeLookups[type].attackAnim()
                                                                       : nullptr;
}

SoundBank* ENEMY_getSoundBank(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  return d ? d->soundBank : nullptr;
}

namespace {

// Row `number` (from 1) of the enemy's own rows, else of its type's tuning;
// none outside them.
template <typename Row>
const Row* numberedRow(const Row* own, int32_t ownCount, const Row* typeRows, int32_t typeCount, int32_t number) {
  // An enemy's own rows replace the type's rows completely: with two rows of its own, number 3
  // gives null even if the type has five.
  const Row* rows = own ? own : typeRows;
  const int32_t count = own ? ownCount : typeCount;
  return rows && number >= 1 && number <= count ? &rows[number - 1] : nullptr;
}

}  // namespace

const EnemyAttackDef* ENEMY_attackDef(EntityRec* e, int32_t number) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return nullptr;
  const EnemyTypeTuning* t = d->tuning;
  return numberedRow<EnemyAttackDef>(d->attackDefs, d->attackDefCount, t ? t->attackDefs : nullptr,
                                     t ? t->attackDefCount : 0, number);
}

const EnemyAttackSequence* ENEMY_sequence(EntityRec* e, int32_t number) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return nullptr;
  const EnemyTypeTuning* t = d->tuning;
  return numberedRow<EnemyAttackSequence>(d->sequences, d->sequenceCount, t ? t->sequences : nullptr,
                                          t ? t->sequenceCount : 0, number);
}

// Returns 0 and leaves out untouched when there is no entity or model, so callers must test the
// result before using the position.
int ENEMY_position(EntityRec* entity, VEC3* out) {
  if (!entity || !GAME_ext(entity)->model) return 0;
  *out = ECOLL_modelPosition(entity);
  return 1;
}
