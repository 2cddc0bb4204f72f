// Every failure the interface handles takes this one form.

export interface CommandError {
  code: string;
  detail: string | null;
}

function asText(value: unknown): string {
  if (typeof value === "string") return value;
  if (value instanceof Error) return value.message || value.name;
  try {
    const json = JSON.stringify(value);
    if (json !== undefined) return json;
  } catch {
    // fall through to the plain form
  }
  return String(value);
}

// An object with a code is taken as it is (its detail made text or null);
// anything else is an "unknown" failure carrying its text.
export function toCommandError(value: unknown): CommandError {
  if (value !== null && typeof value === "object" && "code" in value) {
    const record = value as { code: unknown; detail?: unknown };
    const detail = record.detail;
    return {
      code: typeof record.code === "string" ? record.code : asText(record.code),
      detail: detail === undefined || detail === null ? null : asText(detail),
    };
  }
  return { code: "unknown", detail: asText(value) };
}
