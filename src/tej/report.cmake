target_sources(osterval_report PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/TejPrintout.h
  ${CMAKE_CURRENT_LIST_DIR}/TejPrintout.cpp)
