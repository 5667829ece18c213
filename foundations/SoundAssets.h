#pragma once
// The file loaders of the sound and music lists, for engine::Resources (with the audio layer's
// own, ".clip" and ".mixer"). Call at start-up, and again after Resources::Clear. Each file is
// JSON and names its clips and packs by resource path; an asset is known by its file's name.
//
//   Sounds/Clicks.soundpack  { "sounds": ["Audio/Click1", "Audio/Click2"] }
//   Sounds/UI.soundlist      { "packs": ["Sounds/Clicks"],
//                              "soundItemList": [ { "objectKey": "Button", "soundPack": "Clicks",
//                                                   "playOnAwake": false, "loop": false } ] }
//   Music/Waves.musicpack    { "shortIntro": "Audio/WavesShort", "longIntro": "Audio/WavesLong",
//                              "mainLoop": "Audio/WavesLoop", "outro": "Audio/WavesOutro" }
//   Music/Main.musiclist     { "packs": ["Music/Waves"], "ambientPacks": ["Music/Wind"],
//                              "sceneMusicList": [ { "sceneName": "LVL_1", "fadeType": "Volume",
//                                "gameModes": [ { "gameMode": "Clearing", "ambientPack": "Wind",
//                                  "wavesMusicPack": "Waves", "bossMusicPack": "Boss",
//                                  "musicStartType": "OnWaveStart",
//                                  "musicCrossFadeInWaves": "CrossFade" } ] } ] }
//
// Enumerations are written by member name. A clip or pack path that loads nothing is logged and
// left out (a music pack's clip stays absent); a document of the wrong shape loads nothing, with
// a line naming the file and the field.

void RegisterSoundAssetLoaders();
