// The maker's website, fixed when the interface is built.
declare const __KAVO_WEBSITE_URL__: string;

export const WEBSITE_URL: string = __KAVO_WEBSITE_URL__.replace(/\/+$/, "");

export const websitePage = (path: "/" | "/privacy" | "/terms") => WEBSITE_URL + path;

// The address as the About tab shows it: without its scheme.
export const websiteHost = (url: string = WEBSITE_URL) => url.replace(/^https?:\/\//, "");
