/*
 * Registers the component types of the gameplay layer under the names by which scene data refers
 * to them, after those of the services layer. The whole list runs inside the initialiser of one
 * static local, so it is worked through on the first call and skipped on later ones. Make that
 * call before loading a scene, so that the names are known by then.
 */
#include "gameplay/gameplay_types.h"

#include "engine/type_registry.h"
#include "gameplay/bomb_warning.h"
#include "gameplay/bomb_warning_watch.h"
#include "gameplay/button_feel.h"
#include "gameplay/chef_bowl.h"
#include "gameplay/class_property_reader.h"
#include "gameplay/color_blink_quillmark.h"
#include "gameplay/cooked_flight.h"
#include "gameplay/cooked_this_run.h"
#include "gameplay/course_plan.h"
#include "gameplay/facebook_account_control.h"
#include "gameplay/facebook_share_control.h"
#include "gameplay/finishing_manager.h"
#include "gameplay/fps_display.h"
#include "gameplay/game_event_sounds.h"
#include "gameplay/game_manager.h"
#include "gameplay/hide_on_game_over.h"
#include "gameplay/impact_feedback.h"
#include "gameplay/lane_gate.h"
#include "gameplay/level_plate.h"
#include "gameplay/level_stars.h"
#include "gameplay/music_ducking.h"
#include "gameplay/parabola_move.h"
#include "gameplay/pause_control.h"
#include "gameplay/pickup_report.h"
#include "gameplay/pickups_controller.h"
#include "gameplay/pickups_item.h"
#include "gameplay/player_controller.h"
#include "gameplay/regdoll_controller.h"
#include "gameplay/run_tally.h"
#include "gameplay/service_event_relay.h"
#include "gameplay/tap_feedback.h"
#include "gameplay/target_follower.h"
#include "gameplay/texture_animation.h"
#include "gameplay/track_progress.h"
#include "gameplay/unsaved_progress_notice.h"
#include "gameplay/verdict_reaction.h"
#include "services/services_types.h"

void RegisterGameplayTypes() {
  // The language runs the initialiser of a static local once, and a second thread arriving
  // meanwhile waits for it to finish, so no flag or lock is needed here. If it throws, the
  // variable still counts as uninitialised and the next call starts the list again from the top.
  // The variable is never read, hence maybe_unused.
  static const bool registered [[maybe_unused]] = [] {
    // The lower layer goes first, and like the rest only on the first call. It must not call back
    // into RegisterGameplayTypes: entering the initialisation of the same static again on one
    // thread is undefined behaviour.
    RegisterServicesTypes();
    // Class and string are given separately, so renaming a class leaves its registered name as it
    // was; changing the string breaks the scene data that uses it. A type added to the list also
    // needs its header included above.
    engine::TypeRegistry::Register<BombWarning>("BombWarning");
    engine::TypeRegistry::Register<BombWarningWatch>("BombWarningWatch");
    engine::TypeRegistry::Register<ButtonFeel>("ButtonFeel");
    engine::TypeRegistry::Register<ChefBowl>("ChefBowl");
    engine::TypeRegistry::Register<ClassPropertyReader>("ClassPropertyReader");
    engine::TypeRegistry::Register<ColorBlinkQuillmark>("ColorBlinkQuillmark");
    engine::TypeRegistry::Register<FacebookAccountControl>("FacebookAccountControl");
    engine::TypeRegistry::Register<FacebookShareControl>("FacebookShareControl");
    engine::TypeRegistry::Register<FinishingManager>("FinishingManager");
    engine::TypeRegistry::Register<FPSDisplay>("FPSDisplay");
    engine::TypeRegistry::Register<GameEventSounds>("GameEventSounds");
    engine::TypeRegistry::Register<GameManager>("GameManager");
    engine::TypeRegistry::Register<HideOnGameOver>("HideOnGameOver");
    engine::TypeRegistry::Register<ImpactFeedback>("ImpactFeedback");
    engine::TypeRegistry::Register<LaneGate>("LaneGate");
    engine::TypeRegistry::Register<LevelPlate>("LevelPlate");
    engine::TypeRegistry::Register<MusicDucking>("MusicDucking");
    engine::TypeRegistry::Register<ParabolaMove>("ParabolaMove");
    engine::TypeRegistry::Register<PickupReport>("PickupReport");
    engine::TypeRegistry::Register<PickupsController>("PickupsController");
    engine::TypeRegistry::Register<PickupsItem>("PickupsItem");
    engine::TypeRegistry::Register<PlayerController>("PlayerController");
    engine::TypeRegistry::Register<RegdollController>("RegdollController");
    engine::TypeRegistry::Register<RunTally>("RunTally");
    engine::TypeRegistry::Register<ServiceEventRelay>("ServiceEventRelay");
    engine::TypeRegistry::Register<TapFeedback>("TapFeedback");
    engine::TypeRegistry::Register<TargetFollower>("TargetFollower");
    engine::TypeRegistry::Register<TextureAnimation>("TextureAnimation");
    engine::TypeRegistry::Register<TrackProgress>("TrackProgress");
    engine::TypeRegistry::Register<UnsavedProgressNotice>("UnsavedProgressNotice");
    engine::TypeRegistry::Register<VerdictReaction>("VerdictReaction");
    engine::TypeRegistry::Register<CookedThisRun>("CookedThisRun");
    engine::TypeRegistry::Register<LevelStars>("LevelStars");
    engine::TypeRegistry::Register<PauseControl>("PauseControl");
    engine::TypeRegistry::Register<CoursePlan>("CoursePlan");
    engine::TypeRegistry::Register<CookedFlight>("CookedFlight");
    // The value says nothing about success; the lambda returns it because the static needs
    // something to be initialised with.
    return true;
  }();
}
