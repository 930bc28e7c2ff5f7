target_sources(osterval_gui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Preview.h
  ${CMAKE_CURRENT_LIST_DIR}/Preview.cpp)
