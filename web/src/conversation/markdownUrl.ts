// Links in the conversation open in the user's browser, and only these.
export function opensInBrowser(url: string): boolean {
  return /^https?:\/\//i.test(url);
}
