# JUCE's modules compiled once, into one static library. Every other target
# links it and gets only its include directories, definitions and link libraries.

find_package(PkgConfig REQUIRED)
# Debian builds JUCE without its bundled codecs: link the system ones.
pkg_check_modules(KZR_CODECS REQUIRED IMPORTED_TARGET
    flac vorbis vorbisenc vorbisfile ogg libpng libjpeg zlib)

add_library(kzr_juce STATIC)
target_link_libraries(kzr_juce
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_audio_basics
        juce::juce_audio_devices
        juce::juce_audio_formats
        juce::juce_audio_processors
        juce::juce_audio_utils
        juce::juce_recommended_config_flags
    PUBLIC
        PkgConfig::KZR_CODECS)

target_compile_definitions(kzr_juce PUBLIC
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_STANDALONE_APPLICATION=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_MP3AUDIOFORMAT=1
    JUCE_ALSA=1
    JUCE_JACK=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_APPLICATION_NAME_STRING="Korvala Player"
    JUCE_APPLICATION_VERSION_STRING="1.1.0")

# Re-export what the module targets gave this library, without their sources.
target_include_directories(kzr_juce SYSTEM INTERFACE
    $<TARGET_PROPERTY:kzr_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(kzr_juce INTERFACE
    $<TARGET_PROPERTY:kzr_juce,COMPILE_DEFINITIONS>)
set_target_properties(kzr_juce PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_compile_options(kzr_juce PRIVATE ${KZR_SANITIZE_JUCE})

# The name the program shows in a JACK patchbay (the toolkit's own otherwise).
# Set on the one source that reads it, so the other modules keep their objects.
set_source_files_properties("${JUCE_MODULES_DIR}/juce_audio_devices/juce_audio_devices.cpp"
    TARGET_DIRECTORY kzr_juce
    PROPERTIES COMPILE_DEFINITIONS "JUCE_JACK_CLIENT_NAME=\"Korvala Player\"")
