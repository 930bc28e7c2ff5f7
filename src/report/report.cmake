target_sources(osterval_report PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Report.h
  ${CMAKE_CURRENT_LIST_DIR}/Report.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Xlsx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PrintCli.h
  ${CMAKE_CURRENT_LIST_DIR}/PrintCli.cpp)

# The spreadsheet export of a report's rows writes .xlsx through libxlsxwriter.
find_package(PkgConfig REQUIRED)
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
target_link_libraries(osterval_report PRIVATE PkgConfig::XLSXWRITER)
