# The browser backend: the GL renderer shared with the desktop, the pointer rules of
# window_events, and the canvas, Web Audio and IndexedDB glue under web/.
file(GLOB platform_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/gl/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/web/*.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/window_events.cpp ${CMAKE_CURRENT_SOURCE_DIR}/canvas_point.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/render_scale.cpp)
add_library(engine_platform OBJECT ${platform_sources})
target_link_libraries(engine_platform PUBLIC engine)
ember_warnings(engine_platform)

# What the page's module needs: WebGL 2 only (the renderer is OpenGL ES 3.0), a heap that
# grows with the levels, IndexedDB for the data folder, and the data folder loaded before main.
target_link_options(engine_platform PUBLIC
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=web
  -sEXIT_RUNTIME=0 -lidbfs.js -sMINIFY_HTML=0
  "SHELL:--pre-js ${CMAKE_CURRENT_SOURCE_DIR}/web/data_folder_pre.js"
  "SHELL:--pre-js ${CMAKE_CURRENT_SOURCE_DIR}/web/sounds_pre.js")
set_property(TARGET engine_platform APPEND PROPERTY INTERFACE_LINK_DEPENDS
             ${CMAKE_CURRENT_SOURCE_DIR}/web/data_folder_pre.js ${CMAKE_CURRENT_SOURCE_DIR}/web/sounds_pre.js)

# The label font goes into the page's data cut down to the glyphs a label can show (Latin-1
# and a few marks of punctuation; every text of the game is in it) and without hinting, which
# the atlas does not use: about 17 kB instead of 757. Debian's fonttools does the cut.
set(EMBER_FONT_FULL /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)
set(EMBER_FONT_SOURCE ${CMAKE_BINARY_DIR}/fonts/DejaVuSans.ttf CACHE INTERNAL "")
find_program(EMBER_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
add_custom_command(OUTPUT ${EMBER_FONT_SOURCE}
  COMMAND ${EMBER_SYSTEM_PYTHON} -m fontTools.subset ${EMBER_FONT_FULL}
          "--unicodes=U+0020-007E,U+00A0-00FF,U+2013-2014,U+2018-201D,U+2026" "--layout-features=" --no-hinting
          --output-file=${EMBER_FONT_SOURCE}
  DEPENDS ${EMBER_FONT_FULL}
  COMMENT "Cutting the label font down to the game's glyphs (python3-fonttools)" VERBATIM)
add_custom_target(web_font DEPENDS ${EMBER_FONT_SOURCE})

# The sounds go into the page's data as MP3 with a table of their WAVs' lengths
# (compress_sounds.py, with lame); the page decodes them back before main (sounds_pre.js).
set(EMBER_WEB_SOUNDS ${CMAKE_BINARY_DIR}/sounds CACHE INTERNAL "")
file(GLOB EMBER_SOUND_FILES CONFIGURE_DEPENDS ${EMBER_ASSETS_DIR}/sounds/*.wav)
add_custom_command(OUTPUT ${EMBER_WEB_SOUNDS}/sounds.json
  COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/web/compress_sounds.py ${EMBER_ASSETS_DIR}/sounds ${EMBER_WEB_SOUNDS}
  DEPENDS ${EMBER_SOUND_FILES} ${CMAKE_CURRENT_SOURCE_DIR}/web/compress_sounds.py
  COMMENT "Compressing the sounds for the page (lame)" VERBATIM)
add_custom_target(web_sounds DEPENDS ${EMBER_WEB_SOUNDS}/sounds.json)
set(EMBER_WEB_FONT /fonts/DejaVuSans.ttf CACHE INTERNAL "")
# Where the page's data file puts the game's assets.
set(EMBER_WEB_ASSETS /assets CACHE INTERNAL "")
target_compile_definitions(engine_platform PRIVATE EMBER_WEB_FONT="${EMBER_WEB_FONT}" EMBER_WEB_ASSETS="${EMBER_WEB_ASSETS}")

# ember_web_page(<target>): the page around the game's module in ${CMAKE_BINARY_DIR}/site:
# index.html, the module's .js and .wasm, its .data (assets and font), the web app manifest,
# the icons and the service worker that keeps all of them for offline play, and precompressed
# copies (finish_site.py, after every link).
function(ember_web_page target)
  set(site ${CMAKE_BINARY_DIR}/site)
  set(page ${PROJECT_SOURCE_DIR}/engine/platform/web/page)
  file(GLOB page_files CONFIGURE_DEPENDS ${page}/*)
  foreach(file ${page_files})
    get_filename_component(name ${file} NAME)
    # These two are written by finish_site.py, which fills in the build's sizes and name.
    if(NOT name STREQUAL "index.html" AND NOT name STREQUAL "service-worker.js")
      configure_file(${file} ${site}/${name} COPYONLY)
    endif()
  endforeach()
  set(finisher ${PROJECT_SOURCE_DIR}/engine/platform/web/finish_site.py)
  add_custom_command(OUTPUT ${site}/.finished
    COMMAND python3 ${finisher} ${site} ${page}
    COMMAND ${CMAKE_COMMAND} -E touch ${site}/.finished
    DEPENDS ${target} ${page_files} ${finisher}
    COMMENT "Finishing the site: icons, service worker, precompressed files" VERBATIM)
  add_custom_target(${target}_site ALL DEPENDS ${site}/.finished)
  set_target_properties(${target} PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${site})
  target_link_options(${target} PRIVATE
    "SHELL:--exclude-file *.wav"
    "SHELL:--preload-file ${EMBER_ASSETS_DIR}@${EMBER_WEB_ASSETS}"
    "SHELL:--preload-file ${EMBER_WEB_SOUNDS}@${EMBER_WEB_ASSETS}/sounds"
    "SHELL:--preload-file ${EMBER_FONT_SOURCE}@${EMBER_WEB_FONT}")
  file(GLOB_RECURSE asset_files CONFIGURE_DEPENDS ${EMBER_ASSETS_DIR}/*)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${asset_files} ${EMBER_FONT_SOURCE}
               ${EMBER_WEB_SOUNDS}/sounds.json)
  add_dependencies(${target} web_font web_sounds)
endfunction()
