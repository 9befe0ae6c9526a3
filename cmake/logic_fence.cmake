# The logic library never sees widgets. Its include path lacks the widget
# modules' own folders, so <QWidget> is not found there; but Qt's root folder
# is on it, so <QtWidgets/QWidget> would be. A folder searched before Qt's
# holds a stand-in for every header of the screen-only modules that stops the
# build with a message, so both spellings fail in a logic file.
set(LOGIC_FENCE_DIR ${CMAKE_BINARY_DIR}/logic_fence)
set(LOGIC_FENCE_STAMP ${LOGIC_FENCE_DIR}/.made-for-qt-${Qt6_VERSION})
if(NOT EXISTS ${LOGIC_FENCE_STAMP})
    file(REMOVE_RECURSE ${LOGIC_FENCE_DIR})
    foreach(module Widgets PrintSupport Charts)
        get_target_property(module_dirs Qt6::${module} INTERFACE_INCLUDE_DIRECTORIES)
        foreach(dir IN LISTS module_dirs)
            if(NOT dir MATCHES "/Qt${module}$")
                continue()
            endif()
            file(GLOB headers LIST_DIRECTORIES false RELATIVE ${dir} ${dir}/*)
            foreach(header IN LISTS headers)
                file(WRITE ${LOGIC_FENCE_DIR}/Qt${module}/${header}
                     "#error \"<Qt${module}/${header}> in the logic library: widgets, printing dialogs and charts belong to quenfold_screens\"\n")
            endforeach()
        endforeach()
    endforeach()
    file(WRITE ${LOGIC_FENCE_STAMP} "")
endif()
