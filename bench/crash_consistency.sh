#!/usr/bin/env bash
# Crash consistency of the bulk commands: each command runs on a copy of a
# large database and is killed (SIGKILL) at a random moment, N times; after
# each kill the database is checked:
#   - it opens (osterval-cli sql);
#   - its row counts are those before the command or those of a complete run
#     (all-or-nothing commands), or unchanged (verify, generate);
#   - gfix -v -full finds no error (its summary counts);
#   - files: init-db leaves either no database or a complete one, and a retry
#     succeeds; generate leaves only whole records in its files.
# A try "survives" when the database opens with consistent counts and, for
# init-db, the retry succeeds; it is "lost" otherwise. gfix errors are
# counted apart (they are what the engine's validation reports).
#
# Usage: bench/crash_consistency.sh [tries-per-command] [annex-lines] [voucher-lines] [employees]
# Environment: OSTERVAL_CLI (default build/src/osterval-cli), KEEP=1 keeps the
# working directory, COMMANDS="verify create-annexes ..." limits the commands.
set -u

TRIES=${1:-10}
ANNEX_LINES=${2:-100000}
VOUCHER_LINES=${3:-100000}
EMPLOYEES=${4:-30000}
HERE=$(cd "$(dirname "$0")/.." && pwd)
CLI=${OSTERVAL_CLI:-$HERE/build/src/osterval-cli}
COMMANDS=${COMMANDS:-"verify create-annexes import-payroll generate init-db"}
WORK=$(mktemp -d /tmp/osterval-crash.XXXXXX)
export FIREBIRD_LOCK=$WORK/lock   # the same lock directory for every tool
mkdir -p "$FIREBIRD_LOCK"
[ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$WORK"' EXIT

ISQL=$(command -v isql-fb || command -v isql)
GFIX=$(command -v gfix)
COMPANY=1047853HM000

say() { echo "$*" >&2; }
isql() { "$ISQL" -q -user SYSDBA "$1"; }

# ---- the large database
say "Base de départ : $ANNEX_LINES lignes d'annexe II, $VOUCHER_LINES lignes de retenue, $EMPLOYEES salariés"
"$CLI" init-db "$WORK/base.gdb" --demo >/dev/null 2>&1 || { say "init-db a échoué"; exit 1; }
isql "$WORK/base.gdb" <<SQL
SET TERM ^ ;
EXECUTE BLOCK AS
DECLARE I INTEGER = 0;
BEGIN
  WHILE (I < 2000) DO BEGIN
    I = I + 1;
    INSERT INTO TIERS (CODE, TYPEIDENTIFIANT, PHYSIQUEMORALE, IDENTIFIANT, NOMBENEFICIAIRE, ACTIVITE, ADRESSE)
    VALUES (1000 + :I, '1', '2', LPAD(:I, 7, '0') || 'AM000', 'Fournisseur ' || :I, 'Negoce', :I || ', avenue de la Liberte');
  END
  I = 0;
  WHILE (I < $ANNEX_LINES) DO BEGIN
    I = I + 1;
    INSERT INTO ANNEXEII (IDENTIFIANT, EXERCICE, NUMEROORDRE, TYPEIDENTIFIANT, IDENTIFIANTBENEFICIAIRE, RAISONSOCIALE,
                          ACTIVITE, ADRESSE, TYPEMONTANTSERVIS, MONTANTBRUT, RETENUESOPERES)
    VALUES ('$COMPANY', '2022', 100 + :I, '1', LPAD(:I, 7, '0') || 'AM000', 'Beneficiaire ' || :I, 'Services',
            'Rue ' || :I, '1', 1000 + :I, 15 + MOD(:I, 100));
  END
  I = 0;
  WHILE (I < $VOUCHER_LINES) DO BEGIN
    I = I + 1;
    INSERT INTO RTENUEALASOURCERECAP (CODESOCIETE, EXERCICE, NUMERO, CODE, DATERETENUE)
    VALUES ('$COMPANY', '2022', 1000 + :I, 1001 + MOD(:I, 2000), CAST('2022-01-01' AS DATE) + MOD(:I, 365));
    INSERT INTO RTENUEALASOURCE (CODESOCIETE, EXERCICE, NUMERO, TYPERETENUE, MONTANTBRUT, TAUX, MONTANTRETENUE, CODE,
                                 DATERETENUE, TYPEMONTANTS)
    VALUES ('$COMPANY', '2022', 1000 + :I, MOD(:I, 47) + 1, 100 + MOD(:I, 997), 1.5, (100 + MOD(:I, 997)) * 0.015,
            1001 + MOD(:I, 2000), CAST('2022-01-01' AS DATE) + MOD(:I, 365), '1');
  END
END^
SET TERM ; ^
COMMIT;
SQL
"$CLI" init-payroll-demo "$WORK/paie.gdb" >/dev/null 2>&1 || { say "init-payroll-demo a échoué"; exit 1; }
isql "$WORK/paie.gdb" <<SQL
SET TERM ^ ;
EXECUTE BLOCK AS
DECLARE I INTEGER = 0;
DECLARE M INTEGER;
BEGIN
  WHILE (I < $EMPLOYEES) DO BEGIN
    I = I + 1;
    INSERT INTO PERSONNE (MATRICULE, CIN, NOMPRENOM, ADRESSE, ETATCIVIL, FONCTION, DATEAMBAUCHE)
    VALUES ('Z' || LPAD(:I, 5, '0'), LPAD(:I, 8, '0'), 'Salarie ' || :I, 'Sfax', 'C', 'Agent', '2015-01-01');
    M = 0;
    WHILE (M < 12) DO BEGIN
      M = M + 1;
      INSERT INTO PAIEMENSUELLE (MATRICULE, MOIS, BASEIMPOSABLE, IMPOT, IMPOTSUPP, MOISIMPOT, COLONNECNSS)
      VALUES ('Z' || LPAD(:I, 5, '0'), :M, 1200, 150, 0, :M, :M);
    END
  END
END^
SET TERM ; ^
COMMIT;
SQL

COUNTS="select (select count(*) from ANNEXEI) || '/' || (select count(*) from ANNEXEII) || '/' || (select count(*) from ANNEXEIII) || '/' || (select count(*) from ANNEXEIV) || '/' || (select count(*) from ANNEXEV) || '/' || (select count(*) from ANNEXEVI) from RDB\$DATABASE"

counts() {  # the row counts of the annexes, or nothing when the database does not open
    "$CLI" sql --db "$1" "$COUNTS" 2>/dev/null | tail -n 1
}

gfix_errors() {  # the sum of the error counts of gfix -v -full (its warnings left out)
    "$GFIX" -v -full -user SYSDBA "$1" 2>&1 | awk -F: '/Number of .*errors/ { s += $2 } END { print s + 0 }'
}

run_command() {  # command db out; the tool replaces the shell (run with & in a subshell, $! is the tool)
    case "$1" in
    verify) exec "$CLI" verify --db "$2" ;;
    create-annexes) exec "$CLI" create-annexes --db "$2" --from 01/01/2022 --to 31/12/2022 --again ;;
    import-payroll) exec "$CLI" import-payroll --db "$2" --payroll "$WORK/paie.gdb" ;;
    generate) exec "$CLI" generate --db "$2" --out "$3" ;;
    init-db) exec "$CLI" init-db "$2" ;;
    esac
}

whole_records() {  # every declaration file of a directory holds whole CRLF records
    local f size len
    for f in "$1"/*; do
        [ -e "$f" ] || continue
        case "$(basename "$f")" in DECEMP_*) len=40 ;; ANXEMP_*) len=401 ;; *) echo "fichier inattendu $f"; return 1 ;; esac
        size=$(stat -c %s "$f")
        [ $((size % len)) -eq 0 ] || { echo "$f : $size octets"; return 1; }
    done
}

BEFORE=$(counts "$WORK/base.gdb")
[ -n "$BEFORE" ] || { say "la base de départ ne s'ouvre pas"; exit 1; }
say "Comptes de départ (annexes I à VI) : $BEFORE"
printf '%-16s %6s %8s %6s %9s %5s %12s %s\n' commande essais tués survie perdues gfix durée_s comptes_après >&1

for cmd in $COMMANDS; do
    # One complete run: its duration and the counts it leaves.
    rm -rf "$WORK/full" "$WORK/full.gdb" && mkdir -p "$WORK/full"
    if [ "$cmd" = init-db ]; then target="$WORK/full.gdb"; else cp "$WORK/base.gdb" "$WORK/full.gdb"; target="$WORK/full.gdb"; fi
    start=$(date +%s.%N)
    (run_command "$cmd" "$target" "$WORK/full") >/dev/null 2>"$WORK/full.err" || { say "$cmd a échoué : $(tail -n 3 "$WORK/full.err")"; continue; }
    duration=$(echo "$(date +%s.%N) - $start" | bc)
    AFTER=$(counts "$WORK/full.gdb")
    killed=0 survived=0 lost=0 gfixed=0
    for ((i = 1; i <= TRIES; i++)); do
        rm -rf "$WORK/try" "$WORK/try.gdb" "$WORK"/.try.gdb.*.creation && mkdir -p "$WORK/try"
        [ "$cmd" = init-db ] || cp "$WORK/base.gdb" "$WORK/try.gdb"
        # A random moment within the complete run's duration.
        delay=$(awk -v d="$duration" -v r="$RANDOM" 'BEGIN { printf "%.3f", d * r / 32768 }')
        run_command "$cmd" "$WORK/try.gdb" "$WORK/try" >/dev/null 2>&1 &
        pid=$!
        sleep "$delay"
        if kill -9 "$pid" 2>/dev/null; then killed=$((killed + 1)); fi
        wait "$pid" 2>/dev/null
        ok=1
        if [ "$cmd" = init-db ]; then
            if [ -e "$WORK/try.gdb" ]; then
                now=$(counts "$WORK/try.gdb")
                [ "$now" = "$AFTER" ] || { ok=0; say "init-db $i : base incomplète laissée ($now)"; }
            else
                "$CLI" init-db "$WORK/try.gdb" >/dev/null 2>"$WORK/retry.err" || { ok=0; say "init-db $i : nouvel essai refusé : $(cat "$WORK/retry.err")"; }
            fi
        else
            now=$(counts "$WORK/try.gdb")
            case "$cmd" in verify | generate) expected="$BEFORE" ;; *) expected="$BEFORE|$AFTER" ;; esac
            if [ -z "$now" ]; then
                ok=0; say "$cmd $i : la base ne s'ouvre plus : $("$CLI" sql --db "$WORK/try.gdb" "$COUNTS" 2>&1 | tail -n 3)"
            elif ! [[ "|$expected|" == *"|$now|"* ]]; then
                ok=0; say "$cmd $i : comptes $now (attendus $expected)"
            fi
            if [ "$cmd" = generate ] && ! problem=$(whole_records "$WORK/try"); then ok=0; say "generate $i : $problem"; fi
        fi
        if [ -e "$WORK/try.gdb" ]; then
            errors=$(gfix_errors "$WORK/try.gdb")
            if [ "$errors" != 0 ]; then gfixed=$((gfixed + 1)); say "$cmd $i (tué après ${delay}s) : gfix -v -full signale $errors erreur(s)"; fi
        fi
        if [ $ok = 1 ]; then survived=$((survived + 1)); else lost=$((lost + 1)); fi
    done
    printf '%-16s %6d %8d %6d %9d %5d %12s %s\n' "$cmd" "$TRIES" "$killed" "$survived" "$lost" "$gfixed" "$duration" "$AFTER"
done
