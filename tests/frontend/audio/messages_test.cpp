// The sound messages, the `audio.` commands, the enumeration of the banks,
// the listener and the voices that follow entities.
#include "frontend/audio_fixture.h"
#include "game/combat/contact.h"
#include "platform/sound.h"
#include "script/se/command.h"
#include "script/se/enumeration.h"
#include "shell/msg/msg.h"

namespace EMBER_TEST_FILE {

namespace {

// Starts sounds by message and by script command, then looks at the voice records, the bank
// references and the followed count to see what came of them. A sound played for an entity follows
// it through a position that game audio holds itself: CAMERA_POST_UPDATE refreshes it, and the
// frames after that carry it to the voice. Killing the entity, making it dormant, clearing its
// live bit or stopping all audio ends the following. The tests send the message first and tick
// afterwards, since a tick alone does not stand for the camera's update.
class AudioMessages : public AudioGameUp {
 protected:
  // Runs a registered command with its arguments.
  static void command(const char* name, std::vector<SeArg> args) {
    // The search gives a negative handle for an unknown name, which must not reach SE_getCommand.
    const int32_t handle = SE_findCommand(name);
    ASSERT_GE(handle, 0) << name;
    SE_getCommand(handle)->func(args.data(), static_cast<int32_t>(args.size()));
  }
  static SeArg number(int32_t i) { return audiotest::number(i); }
  static SeArg text(const char* s) { return audiotest::text(s); }
  // The voice record playing a key.
  static const SoundVoice* voiceOf(int32_t key) {
    // A record can be passed on to another sound, so both the key and the in-use flag have to
    // match. Null means that the sound no longer has a record.
    for (int32_t i = 0; i < SOUND_VOICES; ++i)
      if (const SoundVoice* v = sound_getVoice(i); v && v->inUse && v->key == key) return v;
    return nullptr;
  }
};

TEST_F(AudioMessages, TheMessagesStartOneVoiceEachAndNoneForAMissingCue) {
  EntityRec* e = entityAt(2.0f);
  ASSERT_NE(e, nullptr);
  struct Case {
    const char* what;
    std::function<void()> send;
    int voices;
  };
  // A null entity still gets its sound, one voice as for a plain play, while a missing cue or bank
  // gives no voice and no failure.
  const Case cases[] = {
      {"PLAYSOUND", [] { MSG_send(AUDIO_PLAYSOUND, "Weapons", "flat"); }, 1},
      {"PLAYENTITYSOUND with an entity", [&] { MSG_send(AUDIO_PLAYENTITYSOUND, static_cast<void*>(e), "Weapons", "hum"); }, 1},
      {"PLAYENTITYSOUND without", [] { MSG_send(AUDIO_PLAYENTITYSOUND, nullptr, "Weapons", "flat"); }, 1},
      {"a missing cue", [] { MSG_send(AUDIO_PLAYSOUND, "Weapons", "nothing"); }, 0},
      {"a missing bank", [&] { MSG_send(AUDIO_PLAYENTITYSOUND, static_cast<void*>(e), "nothing", "hum"); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cuts off the voices of the case before, which would otherwise be added to this one's count.
    SOUND_stopNow(SOUND_ALL);
    c.send();
    EXPECT_EQ(audiotest::voicesInUse(), c.voices);
  }
  // The references taken for the plays are dropped again.
  EXPECT_EQ(AUDIO_bankRow(24)->references, 1);
}

TEST_F(AudioMessages, TheCommandsPlayAndAMissingCueLetsTheScriptGoOn) {
  EXPECT_GE(SE_findCommand("audio.playDefaultEntitySFX"), 0);
  command("audio.playSFX", {number(24), text("nothing")});
  EXPECT_EQ(audiotest::voicesInUse(), 0);
  command("audio.playSFX", {number(24), text("flat")});
  EXPECT_EQ(audiotest::voicesInUse(), 1);
  // Row 77 lies outside the table. The command does nothing, and the one voice counted is still
  // that of the call before.
  command("audio.playSFX", {number(77), text("flat")});
  EXPECT_EQ(audiotest::voicesInUse(), 1);
  // Back at the load's own reference: neither the played cue nor the missing one leaves a count
  // behind.
  EXPECT_EQ(AUDIO_bankRow(24)->references, 1);
}

TEST_F(AudioMessages, TheEnumerationNamesEveryBankByItsRow) {
  for (int32_t row = 0; row < AUDIO_BANK_ROWS; ++row) {
    // Set anew for each row, so that a failed lookup cannot pass with the value of the row before.
    int32_t value = -1;
    EXPECT_EQ(SE_findEnumEntry("bank", AUDIO_bankRow(row)->name, &value), 1) << row;
    EXPECT_EQ(value, row);
  }
  int32_t trident = -1;
  ASSERT_EQ(SE_findEnumEntry("bank", "Trident", &trident), 1);
  EXPECT_EQ(trident, 33);
}

TEST_F(AudioMessages, TheListenerTakesTheGameCamerasMatrixAfterItsUpdate) {
  auto camera = std::make_unique<HX_CAMERA>();
  *camera = HX_CAMERA();
  MTX& m = camera->world;
  m.m[2][0] = 0.0f, m.m[2][1] = 0.0f, m.m[2][2] = 1.0f;  // front
  m.m[3][0] = 5.0f, m.m[3][1] = -2.0f, m.m[3][2] = 7.0f;  // position
  audiotest::g_camera = camera.get();
  // The camera must be in place before this message, and a frame has to run after it, before the
  // platform's listener is read.
  MSG_send(CAMERA_POST_UPDATE);
  tick();
  PfSoundListener listener = {};
  PF_soundListenerGet(&listener);
  EXPECT_FLOAT_EQ(listener.position[0], 5.0f);
  EXPECT_FLOAT_EQ(listener.position[1], -2.0f);
  EXPECT_FLOAT_EQ(listener.position[2], 7.0f);
  EXPECT_FLOAT_EQ(listener.front[2], 1.0f);
}

TEST_F(AudioMessages, AFollowedVoiceReadsOnlyGameAudiosPositionAndStopsBeforeItsEntityGoes) {
  EntityRec* e = entityAt(2.0f);
  ASSERT_NE(e, nullptr);
  MSG_send(AUDIO_PLAYENTITYSOUND, static_cast<void*>(e), "Weapons", "hum");
  ASSERT_EQ(audio_followedCount(), 1);
  const SoundVoice* v = nullptr;
  // One sound has been started, so the first 3D voice in use is the one that follows the entity.
  for (int32_t i = 0; i < SOUND_VOICES_3D && !v; ++i)
    if (sound_getVoice(i) && sound_getVoice(i)->inUse) v = sound_getVoice(i);
  ASSERT_NE(v, nullptr);
  // The key is copied now because the record may no longer belong to this sound after it ends.
  const int32_t key = v->key;
  // The position followed is none of the entity's or its model's memory.
  const auto* p = reinterpret_cast<const uint8_t*>(v->position);
  const auto* record = reinterpret_cast<const uint8_t*>(e);
  const auto* model = reinterpret_cast<const uint8_t*>(GAME_ext(e)->model);
  // The voice reads its position through this pointer as long as it has a record. If it led into
  // the entity or its model, it would be left pointing at memory given back after a kill.
  EXPECT_TRUE(p < record || p >= record + GAME_ENTITY_RECORD_SIZE);
  EXPECT_TRUE(p < model || p >= model + sizeof(HX_MODEL));
  EXPECT_FLOAT_EQ(v->position[0], 2.0f);
  // The model moves: the followed position follows after the frame.
  GAME_ext(e)->model->root.world.m[3][0] = 4.0f;
  // The message brings the new position into game audio's copy; the ticks then let the voice take
  // it over, which lastX shows.
  MSG_send(CAMERA_POST_UPDATE);
  tick(2);
  EXPECT_FLOAT_EQ(v->position[0], 4.0f);
  EXPECT_FLOAT_EQ(v->lastX, 4.0f);
  // Killed: the voice ends first; the record then goes.
  MSG_send(ET_KILL, static_cast<void*>(e));
  // Checked before ENTITY_updateList runs, because the voice has to be ended while the entity's
  // record still exists.
  EXPECT_FALSE(SOUND_isPlaying(key));
  EXPECT_EQ(audio_followedCount(), 0);
  ENTITY_updateList(list_);
  // A stopped voice can keep its record for some frames, so time is given before the key is
  // expected to be gone.
  for (int i = 0; i < 20; ++i) {
    MSG_send(CAMERA_POST_UPDATE);
    tick();
  }
  EXPECT_EQ(voiceOf(key), nullptr);
}

TEST_F(AudioMessages, AFollowedEntityMadeDormantOrLeftForDeadStopsItsVoice) {
  for (const char* how : {"dormant", "dead"}) {
    SCOPED_TRACE(how);
    EntityRec* e = entityAt(1.0f);
    ASSERT_NE(e, nullptr);
    MSG_send(AUDIO_PLAYENTITYSOUND, static_cast<void*>(e), "Weapons", "hum");
    ASSERT_EQ(audio_followedCount(), 1);
    int32_t key = 0;
    // Zero serves as "not found": AUDIO_playBankSound also returns 0 when it starts nothing, so it
    // is no voice's key.
    for (int32_t i = 0; i < SOUND_VOICES_3D && !key; ++i)
      if (sound_getVoice(i) && sound_getVoice(i)->inUse) key = sound_getVoice(i)->key;
    ASSERT_NE(key, 0);
    if (std::string(how) == "dormant") {
      MSG_send(ET_DORMANT, static_cast<void*>(e));
    } else {
      // Its live bit cleared without a kill message: the next frame lets
      // go of it, before the upkeep can give its record back.
      e->flags &= ~ENTITY_LIVE;
      MSG_send(CAMERA_POST_UPDATE);
    }
    EXPECT_EQ(audio_followedCount(), 0);
    EXPECT_FALSE(SOUND_isPlaying(key));
    // Clears what is left of the voice and then the entity, so the second pass finds its own sound
    // in the search above.
    SOUND_stopNow(SOUND_ALL);
    MSG_send(ET_KILL, static_cast<void*>(e));
    ENTITY_updateList(list_);
  }
}

TEST_F(AudioMessages, APlayedBankSoundKeepsItsReferenceAndStopAllEndsEveryVoice) {
  EXPECT_NE(AUDIO_playBankSound(24, "flat"), 0);
  EXPECT_EQ(AUDIO_playBankSound(24, "nothing"), 0);
  EXPECT_EQ(AUDIO_playBankSound(99, "flat"), 0);
  // One for the load and one for each call on row 24, also the call whose cue is missing. This
  // differs from the messages and commands, which drop theirs again.
  EXPECT_EQ(AUDIO_bankRow(24)->references, 3);
  EntityRec* e = entityAt(0.0f);
  ASSERT_NE(e, nullptr);
  MSG_send(AUDIO_PLAYENTITYSOUND, static_cast<void*>(e), "Weapons", "hum");
  AUDIO_stopAll();
  EXPECT_EQ(audio_followedCount(), 0);
  for (int32_t i = 0; i < SOUND_VOICES; ++i) {
    const SoundVoice* v = sound_getVoice(i);
    if (v && v->inUse) {
      // A record may still be in use while its voice is ending, so the test asks whether the key
      // plays and not whether the record is free.
      EXPECT_FALSE(SOUND_isPlaying(v->key));
    }
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
