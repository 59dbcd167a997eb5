# Made by scripts/unity_groups.py; run it again rather than editing by hand.
# deeps_unity_group(<target> <unit> <sources...>)
deeps_unity_group(deeps_platform platform_0
  platform/Audio3D.cpp
  platform/Clock.cpp
  platform/Display.cpp
  platform/DisplaySdl.cpp
  platform/Input.cpp
  platform/InputSdl.cpp
  platform/NamedMutex.cpp
  platform/Registry.cpp
)
deeps_unity_group(deeps_platform platform_1
  platform/SoundFontCheck.cpp
  platform/SoundFontSynth.cpp
  platform/Sync.cpp
  platform/Thread.cpp
  platform/WaveMix.cpp
  platform/WaveMixSink.cpp
)
deeps_unity_group(deeps_library library_0
  library/BoundedString.cpp
  library/Box.cpp
  library/ByteStream.cpp
  library/CharMap.cpp
  library/CodePage.cpp
  library/Codec.cpp
  library/CommandList.cpp
  library/Component.cpp
)
deeps_unity_group(deeps_library library_1
  library/Console.cpp
  library/DataPaths.cpp
  library/DiscFile.cpp
  library/Display.cpp
  library/DisplayDevice.cpp
  library/DynamicString.cpp
  library/ErrorReport.cpp
  library/ErrorScreen.cpp
)
deeps_unity_group(deeps_library library_2
  library/DiscFileStorage.cpp
  library/EventDispatcher.cpp
  library/FilePath.cpp
  library/GameSettings.cpp
  library/GrowBuffer.cpp
  library/IntMath.cpp
  library/InverseColourMap.cpp
  library/KeyBinding.cpp
)
deeps_unity_group(deeps_library library_3
  library/FileManager.cpp
  library/KeyTable.cpp
  library/LastError.cpp
  library/LibraryCore.cpp
  library/LibraryWindow.cpp
  library/Log.cpp
  library/MemAlloc.cpp
  library/MoonPhase.cpp
)
deeps_unity_group(deeps_library library_4
  library/FileStorage.cpp
  library/NetworkSettings.cpp
  library/NodeList.cpp
  library/PlayerSettings.cpp
  library/Random.cpp
  library/RefCounted.cpp
  library/RegistryKey.cpp
  library/Resource.cpp
)
deeps_unity_group(deeps_library library_5
  library/LogFile.cpp
  library/ResourceGfx.cpp
  library/RuntimeRandom.cpp
  library/Screenshot.cpp
  library/Semaphore.cpp
  library/Settings.cpp
  library/SettingsBlock.cpp
  library/SettingsKeys.cpp
)
deeps_unity_group(deeps_library library_6
  library/ResourceIndex.cpp
  library/SineTable.cpp
  library/SmallHeap.cpp
  library/SoundSettings.cpp
  library/Stream.cpp
  library/StreamMember.cpp
  library/StringHelpers.cpp
  library/TextConvert.cpp
)
deeps_unity_group(deeps_library library_7
  library/StringTable.cpp
  library/TextFormat.cpp
  library/TextSystem.cpp
  library/Vector.cpp
  library/VideoSettings.cpp
  library/WadFileStorage.cpp
)
deeps_unity_group(deeps_library library_gfx_0
  library/gfx/AlphaBlit.cpp
  library/gfx/Cursor.cpp
  library/gfx/Draw.cpp
  library/gfx/DrawDebugFont.cpp
  library/gfx/DrawRoutines.cpp
  library/gfx/Font.cpp
  library/gfx/FontFace.cpp
  library/gfx/InputDevices.cpp
)
deeps_unity_group(deeps_library library_gfx_1
  library/gfx/InputEvents.cpp
  library/gfx/InputSystem.cpp
  library/gfx/MultiByte.cpp
  library/gfx/PixelConverter.cpp
  library/gfx/RleSprite.cpp
  library/gfx/RleSpriteScaled.cpp
  library/gfx/Screen.cpp
  library/gfx/SimpleText.cpp
)
deeps_unity_group(deeps_library library_gfx_2
  library/gfx/ScreenSurface.cpp
  library/gfx/Surface.cpp
  library/gfx/SystemServices.cpp
  library/gfx/TextRender.cpp
  library/gfx/TranslucentDraw.cpp
)
deeps_unity_group(deeps_library library_image_0
  library/image/BMPLoader.cpp
  library/image/CompressedImageEncoder.cpp
  library/image/CompressedImageTables.cpp
  library/image/SpriteBank.cpp
)
deeps_unity_group(deeps_engine engine_0
  engine/Clipping.cpp
  engine/ColourRamp.cpp
  engine/EngineDevice.cpp
  engine/EngineInterface.cpp
  engine/EngineNameTable.cpp
  engine/EnginePrimitive.cpp
  engine/EngineResources.cpp
  engine/EngineSurface.cpp
)
deeps_unity_group(deeps_engine engine_1
  engine/EngineTexture.cpp
  engine/IFFFile.cpp
  engine/LightSet.cpp
  engine/Matrix3.cpp
  engine/OverheadIcons.cpp
  engine/RenderQueue.cpp
  engine/ScreenPrimitives.cpp
  engine/Shadows.cpp
)
deeps_unity_group(deeps_engine engine_2
  engine/MeshResource.cpp
  engine/ProceduralThing.cpp
  engine/SoftwareRaster.cpp
  engine/StaticGeometry.cpp
  engine/TextureCache.cpp
  engine/UnlitProceduralMesh.cpp
  engine/VertexPipeline.cpp
  engine/WarpGrid.cpp
)
deeps_unity_group(deeps_engine engine_3
  engine/PCEngineInterface.cpp
  engine/ProceduralTileMesh.cpp
  engine/TexturePage.cpp
)
deeps_unity_group(deeps_engine engine_4
  engine/ThingRendering.cpp
  engine/VisibleTiles.cpp
)
deeps_unity_group(deeps_sound sound_0
  sound/A3DDriver.cpp
  sound/AudioSource.cpp
  sound/AudioSystem.cpp
  sound/BankDataFile.cpp
  sound/FadeFilters.cpp
  sound/FloatBlockDecoder.cpp
  sound/FloatBlockSources.cpp
  sound/LoopFilters.cpp
)
deeps_unity_group(deeps_sound sound_1
  sound/MpegDecoder.cpp
  sound/MpegSources.cpp
  sound/PcmSources.cpp
  sound/QMixerDriver.cpp
  sound/RoomAmbience.cpp
  sound/RoomGrid.cpp
  sound/SampleSource.cpp
  sound/SequenceFilters.cpp
)
deeps_unity_group(deeps_sound sound_2
  sound/MpegSynthesis.cpp
  sound/SilentSources.cpp
  sound/SoundDatabase.cpp
  sound/SoundDevice.cpp
  sound/SoundFontBankFile.cpp
  sound/SoundFontManager.cpp
  sound/SoundRandom.cpp
  sound/SoundSystem.cpp
)
deeps_unity_group(deeps_sound sound_3
  sound/SoundDriver.cpp
  sound/SoundOutput.cpp
  sound/SourceFactory.cpp
  sound/SpeechSystem.cpp
  sound/StreamChannel.cpp
  sound/StreamEventSet.cpp
  sound/Voice.cpp
  sound/VoiceManager.cpp
)
deeps_unity_group(deeps_game game_world_0
  game/world/CreatureSpellType.cpp
  game/world/DefinitionRecords.cpp
  game/world/DefinitionResources.cpp
  game/world/GlobalVariables.cpp
  game/world/LevelReader.cpp
  game/world/LevelVariableList.cpp
  game/world/LevelVariables.cpp
  game/world/LoadingScreen.cpp
)
deeps_unity_group(deeps_game game_world_1
  game/world/LevelRecords.cpp
  game/world/Map.cpp
  game/world/ResourceReference.cpp
  game/world/Tag.cpp
  game/world/TerrainDefinition.cpp
  game/world/TriggerIndex.cpp
  game/world/TriggerNode.cpp
  game/world/UmbrexSpellType.cpp
)
deeps_unity_group(deeps_game game_world_2
  game/world/MapAmbience.cpp
  game/world/World.cpp
  game/world/WorldBattles.cpp
  game/world/WorldChecksum.cpp
  game/world/WorldCommandCheats.cpp
  game/world/WorldCommandList.cpp
  game/world/WorldCommandReload.cpp
  game/world/WorldDataReader.cpp
)
deeps_unity_group(deeps_game game_world_3
  game/world/MapElement.cpp
  game/world/WorldCommands.cpp
  game/world/WorldInterface.cpp
  game/world/WorldLevelEvents.cpp
  game/world/WorldLog.cpp
  game/world/WorldMapQueries.cpp
  game/world/WorldQueries.cpp
  game/world/WorldSacrifice.cpp
)
deeps_unity_group(deeps_game game_world_4
  game/world/MapQueries.cpp
  game/world/WorldTriggerWalk.cpp
  game/world/WorldTriggers.cpp
  game/world/WorldTurn.cpp
)
deeps_unity_group(deeps_game game_world_6
  game/world/WorldCommandHandlers.cpp
  game/world/WorldDefinitions.cpp
  game/world/WorldInvasion.cpp
)
deeps_unity_group(deeps_game game_world_7
  game/world/WorldLevelLoad.cpp
  game/world/WorldTileSelection.cpp
)
deeps_unity_group(deeps_game game_world_8
  game/world/WorldNotices.cpp
  game/world/WorldPossession.cpp
  game/world/WorldTriggerActions.cpp
)
deeps_unity_group(deeps_game game_world_9
  game/world/WorldSave.cpp
  game/world/WorldSpellChecks.cpp
  game/world/WorldTriggerConditions.cpp
)
deeps_unity_group(deeps_game game_things_0
  game/things/ActionPoint.cpp
  game/things/DeadBody.cpp
  game/things/Door.cpp
  game/things/DoorTypeData.cpp
  game/things/EffectGenerator.cpp
  game/things/ObjectSounds.cpp
  game/things/ObjectTypeData.cpp
  game/things/RenderInfo.cpp
)
deeps_unity_group(deeps_game game_things_1
  game/things/Object.cpp
  game/things/Shot.cpp
  game/things/ShotHits.cpp
  game/things/ShotTypeData.cpp
  game/things/ThingHealth.cpp
  game/things/ThingManager.cpp
  game/things/ThingMovement.cpp
  game/things/Trap.cpp
)
deeps_unity_group(deeps_game game_things_2
  game/things/ObjectBoulder.cpp
  game/things/TrapTrigger.cpp
  game/things/TrapTypeData.cpp
)
deeps_unity_group(deeps_game game_things_6
  game/things/ShotProcess.cpp
  game/things/Thing.cpp
  game/things/ThingMapAccess.cpp
)
deeps_unity_group(deeps_game game_nav_0
  game/nav/CreatureNavigation.cpp
  game/nav/NavGates.cpp
  game/nav/NavMath.cpp
  game/nav/NavMesh.cpp
  game/nav/NavigationMover.cpp
  game/nav/NavigationSystem.cpp
)
deeps_unity_group(deeps_game game_nav_1
  game/nav/NavRegions.cpp
  game/nav/NavRetriangulate.cpp
  game/nav/NavRouteSearch.cpp
)
deeps_unity_group(deeps_game game_creatures_0
  game/creatures/AngerRecord.cpp
  game/creatures/Behaviour.cpp
  game/creatures/Creature.cpp
  game/creatures/CreatureDeath.cpp
  game/creatures/CreatureFear.cpp
  game/creatures/CreatureFight.cpp
  game/creatures/CreatureGold.cpp
  game/creatures/CreatureInstance.cpp
)
deeps_unity_group(deeps_game game_creatures_1
  game/creatures/CreatureHand.cpp
  game/creatures/CreatureLifecycle.cpp
  game/creatures/CreatureRecord.cpp
  game/creatures/CreatureRoomWork.cpp
  game/creatures/CreatureTriggers.cpp
  game/creatures/CreatureTypeData.cpp
  game/creatures/FightWalks.cpp
  game/creatures/InstanceCombat.cpp
)
deeps_unity_group(deeps_game game_creatures_2
  game/creatures/CreatureSight.cpp
  game/creatures/InstanceOther.cpp
  game/creatures/InstanceTable.cpp
  game/creatures/Pilot.cpp
  game/creatures/State.cpp
  game/creatures/StateFighting.cpp
  game/creatures/StateGroups.cpp
  game/creatures/StateIdle.cpp
)
deeps_unity_group(deeps_game game_creatures_3
  game/creatures/CreatureStatus.cpp
  game/creatures/InstanceWork.cpp
  game/creatures/StateMovement.cpp
  game/creatures/StateNeeds.cpp
  game/creatures/StateTable.cpp
  game/creatures/Steering.cpp
  game/creatures/WeaponSounds.cpp
)
deeps_unity_group(deeps_game game_creatures_4
  game/creatures/CreatureTurn.cpp
  game/creatures/InstanceSpell.cpp
  game/creatures/VictimSelection.cpp
)
deeps_unity_group(deeps_game game_rooms_0
  game/rooms/Bridge.cpp
  game/rooms/Casino.cpp
  game/rooms/GuardPost.cpp
  game/rooms/HatcheryRate.cpp
  game/rooms/Room.cpp
  game/rooms/RoomAreas.cpp
  game/rooms/RoomBuilding.cpp
  game/rooms/RoomCentres.cpp
)
deeps_unity_group(deeps_game game_rooms_1
  game/rooms/CombatPit.cpp
  game/rooms/RoomBehaviour.cpp
  game/rooms/RoomContents.cpp
  game/rooms/RoomDefinition.cpp
  game/rooms/RoomManager.cpp
  game/rooms/RoomRecord.cpp
  game/rooms/RoomTilePickers.cpp
  game/rooms/RoomTurn.cpp
)
deeps_unity_group(deeps_game game_rooms_2
  game/rooms/Crypt.cpp
  game/rooms/Portal.cpp
  game/rooms/RoomLayout.cpp
)
deeps_unity_group(deeps_game game_rooms_3
  game/rooms/Graveyard.cpp
  game/rooms/RoomCreatures.cpp
  game/rooms/Treasury.cpp
)
deeps_unity_group(deeps_game game_rooms_5
  game/rooms/Heart.cpp
  game/rooms/Lair.cpp
)
deeps_unity_group(deeps_game game_players_0
  game/players/ComputerPlayer.cpp
  game/players/ComputerPlayerAttack.cpp
  game/players/ManufactureList.cpp
  game/players/Player.cpp
  game/players/PlayerInstances.cpp
  game/players/PlayerManager.cpp
  game/players/PlayerPayDay.cpp
  game/players/PlayerRecord.cpp
)
deeps_unity_group(deeps_game game_players_1
  game/players/ComputerPlayerCreatures.cpp
  game/players/ComputerPlayerDigging.cpp
  game/players/PlayerCheats.cpp
  game/players/PlayerMessageQueue.cpp
  game/players/PlayerThreat.cpp
  game/players/ResearchOrder.cpp
  game/players/TaskStack.cpp
)
deeps_unity_group(deeps_game game_players_2
  game/players/ComputerPlayerMagic.cpp
  game/players/ManufacturePlacing.cpp
  game/players/PlayerStatistics.cpp
)
deeps_unity_group(deeps_game game_players_3
  game/players/ComputerPlayerRooms.cpp
  game/players/PlayerHand.cpp
  game/players/PlayerRoomTiles.cpp
)
deeps_unity_group(deeps_game game_players_5
  game/players/PlayerDefeat.cpp
  game/players/PlayerMoney.cpp
)
deeps_unity_group(deeps_game game_jobs_0
  game/jobs/CallToArmsStates.cpp
  game/jobs/CasinoStates.cpp
  game/jobs/JobStates.cpp
  game/jobs/PossessionStates.cpp
  game/jobs/SulkStates.cpp
  game/jobs/TunnelStates.cpp
  game/jobs/WorkerBookHauling.cpp
)
deeps_unity_group(deeps_game game_jobs_1
  game/jobs/CryptStates.cpp
  game/jobs/HandStates.cpp
)
deeps_unity_group(deeps_game game_jobs_2
  game/jobs/EatStates.cpp
  game/jobs/HeartDropStates.cpp
  game/jobs/WorkerCycle.cpp
)
deeps_unity_group(deeps_game game_jobs_3
  game/jobs/GuardStates.cpp
  game/jobs/WorkerChoice.cpp
)
deeps_unity_group(deeps_game game_jobs_4
  game/jobs/HeroStates.cpp
  game/jobs/LeaveStates.cpp
)
deeps_unity_group(deeps_game game_jobs_5
  game/jobs/ManufactureStates.cpp
  game/jobs/WorkerTileJobs.cpp
)
deeps_unity_group(deeps_game game_jobs_7
  game/jobs/PayStates.cpp
  game/jobs/WorkerCrateHauling.cpp
)
deeps_unity_group(deeps_game game_jobs_15
  game/jobs/TrainingStates.cpp
  game/jobs/WorkerHauling.cpp
)
deeps_unity_group(deeps_game game_loop_0
  game/loop/FrontEndScene.cpp
  game/loop/GameComponent.cpp
  game/loop/GameEndText.cpp
  game/loop/GameManager.cpp
  game/loop/GameMessageText.cpp
  game/loop/GameWorld.cpp
  game/loop/LocalCommunication.cpp
  game/loop/NetworkTurnSource.cpp
)
deeps_unity_group(deeps_game game_loop_1
  game/loop/NetworkComponent.cpp
  game/loop/PerformanceCounters.cpp
  game/loop/PerformanceReport.cpp
  game/loop/ResyncSave.cpp
)
deeps_unity_group(deeps_game game_bridge_0
  game/bridge/Bridge.cpp
  game/bridge/BridgeResources.cpp
  game/bridge/BridgeThing.cpp
  game/bridge/BridgeThingFollow.cpp
  game/bridge/BridgeTileView.cpp
  game/bridge/Camera.cpp
  game/bridge/EffectDescriptor.cpp
  game/bridge/EffectTables.cpp
)
deeps_unity_group(deeps_game game_bridge_1
  game/bridge/BridgeCommands.cpp
  game/bridge/CameraMotion.cpp
  game/bridge/Light.cpp
  game/bridge/ThingView.cpp
  game/bridge/WaterGrid.cpp
)
deeps_unity_group(deeps_game game_bridge_3
  game/bridge/BridgeMap.cpp
  game/bridge/CameraPath.cpp
)
deeps_unity_group(deeps_game game_pc_0
  game/pc/DefaultPlayerInterface.cpp
  game/pc/PlayerInterface.cpp
)
deeps_unity_group(deeps_app app_0
  app/CommandLineOptions.cpp
  app/StartupState.cpp
)
deeps_unity_group(deeps_tools tools_0
  tools/ArenaLevel.cpp
  tools/EnglishWording.cpp
  tools/FontMaker.cpp
  tools/FrontEndPictures.cpp
  tools/LanguageEncoding.cpp
  tools/MakeSampleData.cpp
  tools/SampleCameraPaths.cpp
  tools/SampleEffects.cpp
)
deeps_unity_group(deeps_tools tools_1
  tools/Duel1Level.cpp
  tools/LanguageFolder.cpp
  tools/SampleIcons.cpp
  tools/SampleImages.cpp
  tools/SampleMeshes.cpp
  tools/SoundBanks.cpp
  tools/TextureCacheFolder.cpp
)
deeps_unity_group(deeps_tools tools_2
  tools/NetLevel.cpp
  tools/SoundFontSampleBank.cpp
)
deeps_unity_group(deeps_fixtures tests_fixtures_0
  tests/fixtures/BilzWriter.cpp
  tests/fixtures/BmpWriter.cpp
  tests/fixtures/CameraWriter.cpp
  tests/fixtures/CharMapWriter.cpp
  tests/fixtures/CompressedImageWriter.cpp
  tests/fixtures/ComputerPlayerSettingsWriter.cpp
  tests/fixtures/CreatureBlockWriter.cpp
  tests/fixtures/CreatureDefinitionWriter.cpp
)
deeps_unity_group(deeps_fixtures tests_fixtures_1
  tests/fixtures/DoorDefinitionWriter.cpp
  tests/fixtures/EffectFileWriter.cpp
  tests/fixtures/F4pmWriter.cpp
  tests/fixtures/FloatBlockWriter.cpp
  tests/fixtures/IffWriter.cpp
  tests/fixtures/ImageCorpus.cpp
  tests/fixtures/LockstepMessageWriter.cpp
  tests/fixtures/LzEncoder.cpp
)
deeps_unity_group(deeps_fixtures tests_fixtures_2
  tests/fixtures/MapBlockWriter.cpp
  tests/fixtures/MeshWriter.cpp
  tests/fixtures/MpegAudioWriter.cpp
  tests/fixtures/ObjectDefinitionWriter.cpp
  tests/fixtures/PilotWriter.cpp
  tests/fixtures/PlayerBlocksWriter.cpp
  tests/fixtures/PngWriter.cpp
  tests/fixtures/RecordingWriter.cpp
)
deeps_unity_group(deeps_fixtures tests_fixtures_3
  tests/fixtures/RegistryFileWriter.cpp
  tests/fixtures/ResIdxWriter.cpp
  tests/fixtures/RleSpriteWriter.cpp
  tests/fixtures/RoomBlockWriter.cpp
  tests/fixtures/RoomDefinitionWriter.cpp
  tests/fixtures/SampleDataWriter.cpp
  tests/fixtures/SavedGameWriter.cpp
  tests/fixtures/ShotDefinitionWriter.cpp
)
deeps_unity_group(deeps_fixtures tests_fixtures_4
  tests/fixtures/SoundFontWriter.cpp
  tests/fixtures/SoundMapWriter.cpp
  tests/fixtures/SpriteBankWriter.cpp
  tests/fixtures/StringTableWriter.cpp
  tests/fixtures/TempDir.cpp
  tests/fixtures/TextureCacheWriter.cpp
  tests/fixtures/ThingBlockWriter.cpp
  tests/fixtures/TqiWriter.cpp
)
deeps_unity_group(deeps_fixtures tests_fixtures_5
  tests/fixtures/TrapDefinitionWriter.cpp
  tests/fixtures/TurnPacketWriter.cpp
  tests/fixtures/WadCorpus.cpp
  tests/fixtures/WadWriter.cpp
  tests/fixtures/WavReader.cpp
  tests/fixtures/WorldDataWriter.cpp
)
