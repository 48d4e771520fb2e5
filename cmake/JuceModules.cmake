# JUCE's modules compiled once, into one static library. Every other target
# links it and gets only its include directories, definitions and link libraries.

find_package(PkgConfig REQUIRED)
# Debian builds JUCE without its bundled codecs: link the system ones.
pkg_check_modules(KZR_CODECS REQUIRED IMPORTED_TARGET
    flac vorbis vorbisenc vorbisfile ogg libpng libjpeg zlib)

# juce_core is compiled from a patched copy in the build tree, the other
# modules from Debian's files (see docs/platform.md,
# "Toolkit patch"). The modules' headers stay Debian's: a patch may change only
# a module's sources.
find_program(KZR_PATCH_PROGRAM patch REQUIRED)
set(KZR_PATCHED_JUCE_DIR "${CMAKE_BINARY_DIR}/patched_juce")

# Copies `module` into the build tree with the patch files given applied in
# turn, and compiles that copy instead of the original. Each configure patches
# the touched files afresh in a staging folder and replaces only files whose
# content changed, so running cmake again recompiles nothing.
function(kzr_patch_juce_module module)
    set(patch_files ${ARGN})
    if(NOT patch_files)
        message(FATAL_ERROR "kzr_patch_juce_module(${module}) names no patch file")
    endif()

    set(stage "${CMAKE_BINARY_DIR}/patched_juce_stage")
    file(REMOVE_RECURSE "${stage}")
    set(all_targets "")
    set(excluded "")
    foreach(patch_file IN LISTS patch_files)
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch_file}")
        file(STRINGS "${patch_file}" targets REGEX "^\\+\\+\\+ b/")
        list(TRANSFORM targets REPLACE "^\\+\\+\\+ b/([^\t]*).*$" "\\1")
        if(NOT targets)
            message(FATAL_ERROR "${patch_file} changes no file")
        endif()

        foreach(target IN LISTS targets)
            if(NOT target MATCHES "^${module}/" OR target MATCHES "\\.\\." OR NOT EXISTS "${JUCE_MODULES_DIR}/${target}")
                message(FATAL_ERROR "${patch_file} names ${target}, not a file of ${module}")
            endif()
            if(target MATCHES "\\.h(pp)?$")
                message(FATAL_ERROR "${patch_file} changes the header ${target}, which other modules include from Debian's copy")
            endif()
            if(target IN_LIST all_targets)
                continue() # patched already by an earlier file: this one goes on from there
            endif()
            list(APPEND all_targets "${target}")
            get_filename_component(folder "${stage}/${target}" DIRECTORY)
            file(COPY "${JUCE_MODULES_DIR}/${target}" DESTINATION "${folder}")
            string(REPLACE "." "\\." pattern "/${target}")
            list(APPEND excluded REGEX "${pattern}$" EXCLUDE)
        endforeach()

        execute_process(
            COMMAND "${KZR_PATCH_PROGRAM}" --batch --fuzz=0 --no-backup-if-mismatch -p1 -d "${stage}" -i "${patch_file}"
            RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "${patch_file} does not apply to ${JUCE_MODULES_DIR}/${module}:\n${output}")
        endif()
    endforeach()

    # The unchanged files keep their timestamps: copied only when Debian's change.
    file(COPY "${JUCE_MODULES_DIR}/${module}" DESTINATION "${KZR_PATCHED_JUCE_DIR}" ${excluded})
    foreach(target IN LISTS all_targets)
        file(COPY_FILE "${stage}/${target}" "${KZR_PATCHED_JUCE_DIR}/${target}" ONLY_IF_DIFFERENT)
    endforeach()
    file(REMOVE_RECURSE "${stage}")

    get_target_property(sources ${module} INTERFACE_SOURCES)
    set(original "${JUCE_MODULES_DIR}/${module}/${module}.cpp")
    if(NOT original IN_LIST sources)
        message(FATAL_ERROR "${module} is not built from ${original}")
    endif()
    list(TRANSFORM sources REPLACE "^${JUCE_MODULES_DIR}/" "${KZR_PATCHED_JUCE_DIR}/")
    set_target_properties(${module} PROPERTIES INTERFACE_SOURCES "${sources}")
endfunction()

kzr_patch_juce_module(juce_core "${CMAKE_CURRENT_LIST_DIR}/patches/juce_core_utf8_strings.patch")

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
    JUCE_JACK=0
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

# The name the program's own JACK client shows in a patchbay (src/shell/JackLayer).
set(KZR_JACK_CLIENT_NAME "Korvala Player")
