// The worker that runs one Argon2id derivation for the page (argon2.ts).
import { argon2idInPlace, type Argon2Reply, type Argon2Request } from './argon2';

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<Argon2Request>) => void) | null;
  postMessage(message: Argon2Reply, transfer: Transferable[]): void;
};

scope.onmessage = async ({ data }) => {
  try {
    const key = await argon2idInPlace(data);
    scope.postMessage({ id: data.id, key }, [key.buffer]);
  } catch (failure) {
    scope.postMessage({ id: data.id, error: failure instanceof Error ? failure.message : String(failure) }, []);
  } finally {
    data.secret.fill(0);
  }
};
