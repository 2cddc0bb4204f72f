// A console call's arguments as one line of the program's log.

function part(value: unknown): string {
  if (value instanceof Error) return `${value.name}: ${value.message}`;
  if (typeof value === "string") return value;
  try {
    const json = JSON.stringify(value);
    if (json !== undefined) return json;
  } catch {
    // cycles, BigInt: the plain form below
  }
  return String(value);
}

export function logMessage(args: readonly unknown[]): string {
  return args.map(part).join(" ");
}
