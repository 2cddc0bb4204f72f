// The edited files a step summary names: the first two, then how many more.
export const NAMED_FILES = 2;

export function namedFiles(files: string[]): { named: string[]; rest: number } {
  return { named: files.slice(0, NAMED_FILES), rest: Math.max(0, files.length - NAMED_FILES) };
}
