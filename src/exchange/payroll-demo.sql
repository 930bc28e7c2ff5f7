-- Paie de démonstration de la société 1047853HM000 pour l'exercice 2022, à importer dans
-- l'annexe I (osterval-cli init-payroll-demo FICHIER, puis import-payroll --payroll FICHIER).
-- Six salariés déclarés à la CNSS, dont une embauchée en cours d'année (E004), un salarié
-- sorti le 30/09 (E005) et une salariée embauchée en juin dont le mois de décembre n'est pas
-- encore déclaré (E006) ; un stagiaire (E007) sans aucun mois déclaré n'entre pas dans
-- l'annexe. Chaque mois porte la contribution sociale de solidarité ; deux salariés ont fait
-- un don en juin, et une avance sur salaire (non reprise) figure en mars.
INSERT INTO PERSONNE VALUES ('E001', '08123456', 'Bouazizi Hédi', 'Route de Gremda km 4, 3062 Sfax', 'M', 'O', 'O', 'N', 'N', 'M', 'Chef comptable', '2015-03-01', NULL);
INSERT INTO PERSONNE VALUES ('E002', '07234567', 'Trabelsi Amel', 'Cité El Habib, rue 12, 3052 Sfax', 'C', 'N', 'N', 'N', 'N', 'C', 'Assistante de direction', '2018-09-15', NULL);
INSERT INTO PERSONNE VALUES ('E003', '06345678', 'Gharbi Mohamed Salah', 'Route de Mahdia km 6, 3013 Sfax', 'M', 'O', 'O', 'O', 'N', 'M', 'Magasinier', '2010-01-04', NULL);
INSERT INTO PERSONNE VALUES ('E004', '09456789', 'Chaabouni Rim', 'Avenue Majida Boulila, 3027 Sfax', 'C', 'N', 'N', 'N', 'N', 'C', 'Déléguée commerciale', '2022-03-01', NULL);
INSERT INTO PERSONNE VALUES ('E005', '08567890', 'Jlassi Anis', 'Sakiet Eddaier, 3011 Sfax', 'D', 'O', 'N', 'N', 'N', 'D', 'Chauffeur-livreur', '2019-06-01', '2022-09-30');
INSERT INTO PERSONNE VALUES ('E006', '05678901', 'Masmoudi Fatma', 'Rue Mongi Slim, 3000 Sfax', 'V', 'O', 'O', 'N', 'N', 'V', NULL, '2022-06-01', NULL);
INSERT INTO PERSONNE VALUES ('E007', '11223344', 'Ben Youssef Skander', 'Rue de Tunis, 3000 Sfax', 'C', 'N', 'N', 'N', 'N', 'C', 'Stagiaire', '2022-07-01', '2022-08-31');

SET TERM ^ ;
EXECUTE BLOCK AS
  DECLARE M INTEGER;
BEGIN
  M = 1;
  WHILE (M <= 12) DO
  BEGIN
    INSERT INTO PAIEMENSUELLE VALUES ('E001', :M, 2150.400, 418.912, 0, :M, :M);
    INSERT INTO DETAILMENSUEL VALUES ('E001', :M, 'Contribution Sociale Solidaire', 15.854);
    INSERT INTO PAIEMENSUELLE VALUES ('E002', :M, 1420.250, 224.005, 0, :M, :M);
    INSERT INTO DETAILMENSUEL VALUES ('E002', :M, 'Contribution Sociale Solidaire', 8.616);
    INSERT INTO PAIEMENSUELLE VALUES ('E003', :M, 1085.600, 132.697, 0, :M, :M);
    INSERT INTO DETAILMENSUEL VALUES ('E003', :M, 'Contribution Sociale Solidaire', 5.104);
    IF (M >= 3) THEN
    BEGIN
      INSERT INTO PAIEMENSUELLE VALUES ('E004', :M, 1650.000, 280.500, 0, :M, :M);
      INSERT INTO DETAILMENSUEL VALUES ('E004', :M, 'Contribution Sociale Solidaire', 10.000);
    END
    IF (M <= 9) THEN
    BEGIN
      INSERT INTO PAIEMENSUELLE VALUES ('E005', :M, 980.000, 98.000, 0, :M, :M);
      INSERT INTO DETAILMENSUEL VALUES ('E005', :M, 'Contribution Sociale Solidaire', 4.000);
    END
    IF (M >= 6) THEN
    BEGIN
      INSERT INTO PAIEMENSUELLE VALUES ('E006', :M, 890.000, 75.300, 0, :M, CASE WHEN :M = 12 THEN 0 ELSE :M END);
      INSERT INTO DETAILMENSUEL VALUES ('E006', :M, 'Contribution Sociale Solidaire', 3.100);
    END
    IF (M = 7 OR M = 8) THEN
      INSERT INTO PAIEMENSUELLE VALUES ('E007', :M, 450.000, 0, 0, :M, 0);
    M = M + 1;
  END
  INSERT INTO DETAILMENSUEL VALUES ('E001', 6, 'Don Covid 19', 20.000);
  INSERT INTO DETAILMENSUEL VALUES ('E003', 6, 'Don Covid 19', 10.000);
  INSERT INTO DETAILMENSUEL VALUES ('E002', 3, 'Avance sur salaire', 300.000);
END^
SET TERM ; ^
