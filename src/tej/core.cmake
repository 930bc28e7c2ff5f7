target_sources(osterval_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/TejSchema.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TejExport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TejCli.cpp)
qt_add_resources(osterval_core tej
  PREFIX /tej
  BASE tej
  FILES
    tej/tables.def
    tej/operation-codes.csv)
