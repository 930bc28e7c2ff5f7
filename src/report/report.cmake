target_sources(osterval_report PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Report.h
  ${CMAKE_CURRENT_LIST_DIR}/Report.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Xlsx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PrintCli.h
  ${CMAKE_CURRENT_LIST_DIR}/PrintCli.cpp)

