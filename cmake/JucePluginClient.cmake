# The plug-in's name, vendor and LV2 URI, which every format says, and JUCE's
# own clients for the formats that use one: such a client is compiled in its
# format's own target with the plug-in's settings (JucePlugin_*), which hold
# what the CLAP descriptor says, and links the processor and editor libraries
# that the CLAP bundle links too.

set(RAVELWICK_PLUGIN_NAME "Ravelwick Looper")
set(RAVELWICK_PLUGIN_VENDOR "Ravelwick")
set(RAVELWICK_LV2_URI "urn:ravelwick:looper")

# ravelwick_add_plugin_client(TARGET FORMAT MODULES_DIR): FORMAT names JUCE's client, such as Standalone.
function(ravelwick_add_plugin_client target format modules_dir)
    set(client_dir "${modules_dir}/juce_audio_plugin_client")
    set(sources "${client_dir}/juce_audio_plugin_client_${format}.cpp")
    # JUCE 7 keeps helpers every client needs in a file of their own.
    if(EXISTS "${client_dir}/juce_audio_plugin_client_utils.cpp")
        list(APPEND sources "${client_dir}/juce_audio_plugin_client_utils.cpp")
    endif()
    target_sources(${target} PRIVATE ${sources})
    # JUCE's code: its warnings are not ours to mend.
    set_source_files_properties(${sources} PROPERTIES COMPILE_OPTIONS "-w")

    set(build_flags)
    foreach(known IN ITEMS VST VST3 AU AUv3 AAX Standalone Unity LV2)
        if(known STREQUAL format)
            list(APPEND build_flags JucePlugin_Build_${known}=1)
        else()
            list(APPEND build_flags JucePlugin_Build_${known}=0)
        endif()
    endforeach()

    math(EXPR version_code "(${PROJECT_VERSION_MAJOR} << 16) + (${PROJECT_VERSION_MINOR} << 8) + ${PROJECT_VERSION_PATCH}")
    target_compile_definitions(${target} PRIVATE
        ${build_flags}
        JUCE_MODULE_AVAILABLE_juce_audio_plugin_client=1
        "JucePlugin_Name=\"${RAVELWICK_PLUGIN_NAME}\""
        "JucePlugin_Desc=\"${RAVELWICK_PLUGIN_NAME}\""
        "JucePlugin_Manufacturer=\"${RAVELWICK_PLUGIN_VENDOR}\""
        "JucePlugin_ManufacturerWebsite=\"\""
        "JucePlugin_ManufacturerEmail=\"\""
        JucePlugin_ManufacturerCode=0x5276776b # 'Rvwk'
        JucePlugin_PluginCode=0x526c7072       # 'Rlpr'
        JucePlugin_IsSynth=0
        JucePlugin_WantsMidiInput=1
        JucePlugin_ProducesMidiOutput=0
        JucePlugin_IsMidiEffect=0
        JucePlugin_EditorRequiresKeyboardFocus=0
        JucePlugin_Enable_ARA=0
        JucePlugin_Version=${PROJECT_VERSION}
        JucePlugin_VersionCode=${version_code}
        "JucePlugin_VersionString=\"${PROJECT_VERSION}\""
        JucePlugin_VSTUniqueID=JucePlugin_PluginCode
        "JucePlugin_Vst3Category=\"Fx\""
        "JucePlugin_LV2URI=\"${RAVELWICK_LV2_URI}\""
        "JucePlugin_CFBundleIdentifier=com.ravelwick.looper")
    target_link_libraries(${target} PRIVATE looper_processor looper_editor)
endfunction()
