#pragma once
// What the one program sets up before its first scene, shared with the bot client and the
// end-to-end tests so that they run the game's own scenes and asset kinds: the loaders of the
// asset files and the scenes the program can load.

class GameProgram {
 public:
  GameProgram() = delete;

  // The loaders of the presentation layers' asset files (controllers, clips, mixers, sprites,
  // atlases, sound and music packs), of the weapon definitions and their lists (and the impact
  // effects they name), of the older enemies' types and skins, and the state behaviours
  // controllers name.
  static void RegisterAssetKinds();

  // The scenes by name. A server without "-scene" serves from the first scene; with it, from
  // the level's scene alone.
  static void RegisterScenes(bool server);

  // Whether "-scene" names a level.
  static bool LevelGiven();
};
