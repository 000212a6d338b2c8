// The lines both page benchmarks print, as bench/run reads them: for
// --many, "COUNT MS GAP" for each count of saves chosen at once; for
// --click, "SIZE MS" for the click on that save's copy.
import fs from "node:fs";

// Prints what args asks for, measured by checkMany(count) ({ms, gap}) or
// timeClick(file) (ms); false where it asks for neither.
export async function printFigures(args, checkMany, timeClick) {
    if (args.many !== undefined) {
        for (const count of args.many.split(",").map(Number)) {
            const { ms, gap } = await checkMany(count);
            console.log(`${count} ${ms.toFixed(0)} ${gap.toFixed(0)}`);
        }
        return true;
    }
    if (args.click !== undefined) {
        console.log(`${fs.statSync(args.click).size} ${(await timeClick(args.click)).toFixed(0)}`);
        return true;
    }
    return false;
}
