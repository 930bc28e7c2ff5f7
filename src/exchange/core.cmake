target_sources(osterval_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/PayrollImport.cpp)
qt_add_resources(osterval_core payroll
  PREFIX /payroll
  BASE ${CMAKE_CURRENT_LIST_DIR}
  FILES
    ${CMAKE_CURRENT_LIST_DIR}/payroll-schema.sql
    ${CMAKE_CURRENT_LIST_DIR}/payroll-demo.sql)
include(${CMAKE_CURRENT_LIST_DIR}/import/import.cmake)
