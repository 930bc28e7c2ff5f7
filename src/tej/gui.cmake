target_sources(osterval_gui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/FrmTej.h
  ${CMAKE_CURRENT_LIST_DIR}/FrmTej.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Screens.cpp)
