target_sources(osterval_gui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CommandMap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Screens.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Startup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FrmMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FrmSocietes.cpp
)
