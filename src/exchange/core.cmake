target_sources(osterval_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/PayrollImport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SheetExport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SheetExportCli.cpp)

# The spreadsheet export (and the report's rows as .xlsx) writes through libxlsxwriter.
find_package(PkgConfig REQUIRED)
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
target_link_libraries(osterval_core PRIVATE PkgConfig::XLSXWRITER)
qt_add_resources(osterval_core payroll
  PREFIX /payroll
  BASE ${CMAKE_CURRENT_LIST_DIR}
  FILES
    ${CMAKE_CURRENT_LIST_DIR}/payroll-schema.sql
    ${CMAKE_CURRENT_LIST_DIR}/payroll-demo.sql)
include(${CMAKE_CURRENT_LIST_DIR}/import/import.cmake)
