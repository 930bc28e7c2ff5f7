target_sources(osterval_report PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Certificates.h
  ${CMAKE_CURRENT_LIST_DIR}/Certificates.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CertificateCli.cpp)
target_sources(osterval_report PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DeclarationPrintouts.h
  ${CMAKE_CURRENT_LIST_DIR}/DeclarationPrintouts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DeclarationPrintCli.cpp)
